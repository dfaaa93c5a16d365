"""The service's store in SQLite: a file (WAL, shared by every service process on this host) or
memory (the development server, gone at exit).

Each `transaction()` is `BEGIN IMMEDIATE` … `COMMIT`: it takes the database's write lock at the
start, so a read-then-write of one request cannot interleave with another process's. The
schema is built by the numbered migrations of `migrations.py`; `schema_version` holds how many
have run.
"""

from __future__ import annotations

import asyncio
import concurrent.futures
import contextlib
import sqlite3
import time

from orvix_service import migrations
from orvix_service.records import Account, Invitation, Member, Room, SignIn
from orvix_service.store import ROOM_TABLES, room_upsert

BUSY_TIMEOUT_MS = 10_000

MIGRATIONS = migrations.scripts("sqlite")
_ROOM_UPSERT = room_upsert("?")
_statements = migrations.statements


class SqliteStore:
    """One connection, used by one thread at a time: the store's own thread for the service's
    work (`run`), which waits for another process's lock there and never on the event loop."""

    def __init__(self, path: str = ":memory:"):
        self.path = path
        self.db = sqlite3.connect(path, isolation_level=None, timeout=BUSY_TIMEOUT_MS / 1000,
                                  check_same_thread=False)
        self.executor = concurrent.futures.ThreadPoolExecutor(
            max_workers=1, thread_name_prefix="orvix-store")
        self.db.execute(f"PRAGMA busy_timeout = {BUSY_TIMEOUT_MS}")
        if path != ":memory:":
            self._use_wal()
            self.db.execute("PRAGMA synchronous = NORMAL")
        self._depth = 0
        self.migrate()

    def _use_wal(self) -> None:
        # Switching a new file to WAL takes its lock at once, without waiting for the busy
        # timeout: with several processes starting together on a new database, the others then
        # get "database is locked". It is retried, within the same bound as a busy wait.
        deadline = time.monotonic() + BUSY_TIMEOUT_MS / 1000
        while True:
            try:
                self.db.execute("PRAGMA journal_mode = WAL")
                return
            except sqlite3.OperationalError as error:
                if "locked" not in str(error) or time.monotonic() > deadline:
                    raise
                time.sleep(0.02)

    def migrate(self) -> None:
        with self.transaction():
            self.db.execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")
            row = self.db.execute("SELECT version FROM schema_version").fetchone()
            if row is None:
                self.db.execute("INSERT INTO schema_version VALUES (0)")
            done = row[0] if row else 0
            if done > len(MIGRATIONS):
                raise RuntimeError(f"the database {self.path} was made by a newer service "
                                   f"(schema {done}, this one knows {len(MIGRATIONS)})")
            for script in MIGRATIONS[done:]:
                for statement in _statements(script):
                    self.db.execute(statement)
            self.db.execute("UPDATE schema_version SET version = ?", (len(MIGRATIONS),))

    def version(self) -> int:
        return self.db.execute("SELECT version FROM schema_version").fetchone()[0]

    @contextlib.contextmanager
    def transaction(self):
        """One atomic unit; nested uses join the outer one."""
        if self._depth:
            self._depth += 1
            try:
                yield
            finally:
                self._depth -= 1
            return
        self.db.execute("BEGIN IMMEDIATE")
        self._depth = 1
        try:
            yield
        except BaseException:
            self._depth = 0
            self.db.execute("ROLLBACK")
            raise
        self._depth = 0
        self.db.execute("COMMIT")

    async def run(self, work):
        """`work()` as one transaction on the store's thread; its answer or its exception."""
        def unit():
            with self.transaction():
                return work()
        return await asyncio.get_running_loop().run_in_executor(self.executor, unit)

    def close(self) -> None:
        self.executor.shutdown(wait=True)
        self.db.close()

    def ping(self) -> None:
        self.db.execute("SELECT 1").fetchone()

    # ---- accounts ----------------------------------------------------------------------------

    def account(self, account_id: str) -> Account | None:
        row = self.db.execute("SELECT id, email, name, kind FROM accounts WHERE id = ?",
                              (account_id,)).fetchone()
        return Account(*row) if row else None

    def account_by_email(self, email: str) -> Account | None:
        row = self.db.execute("SELECT id, email, name, kind FROM accounts WHERE email = ?",
                              (email,)).fetchone()
        return Account(*row) if row else None

    def has_open_invitation(self, email: str, now: float) -> bool:
        return self.db.execute("SELECT 1 FROM invites WHERE kind = 'member' AND email = ? "
                               "AND expires > ? LIMIT 1", (email, now)).fetchone() is not None

    def save_account(self, account: Account) -> None:
        self.db.execute("INSERT INTO accounts (id, email, name, kind) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (id) DO UPDATE SET email = excluded.email, "
                        "name = excluded.name, kind = excluded.kind",
                        (account.id, account.email, account.name, account.kind))

    # ---- sign-ins ----------------------------------------------------------------------------

    def sign_in(self, sign_in_id: str) -> SignIn | None:
        row = self.db.execute(f"SELECT {SignIn.COLUMNS} FROM sign_ins WHERE id = ?",
                              (sign_in_id,)).fetchone()
        return SignIn.from_row(row) if row else None

    def save_sign_in(self, s: SignIn) -> None:
        self.db.execute("INSERT OR REPLACE INTO sign_ins "
                        "(id, email, client, code, expires, used, failures) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)",
                        (s.id, s.email, s.client, s.code, s.expires, int(s.used), s.failures))

    def delete_sign_in(self, sign_in_id: str) -> None:
        self.db.execute("DELETE FROM sign_ins WHERE id = ?", (sign_in_id,))

    def delete_sign_ins_of(self, email: str, client: str) -> None:
        self.db.execute("DELETE FROM sign_ins WHERE email = ? AND client = ?", (email, client))

    def known_network(self, email: str, client: str, since: float) -> bool:
        return self.db.execute("SELECT 1 FROM known_networks WHERE email = ? AND client = ? "
                               "AND at > ?", (email, client, since)).fetchone() is not None

    def add_known_network(self, email: str, client: str, at: float) -> None:
        self.db.execute("INSERT INTO known_networks (email, client, at) VALUES (?, ?, ?) "
                        "ON CONFLICT (email, client) DO UPDATE SET at = excluded.at",
                        (email, client, at))

    def prune_known_networks(self, before: float) -> None:
        self.db.execute("DELETE FROM known_networks WHERE at <= ?", (before,))

    def prune(self, now: float, event_horizon: float) -> None:
        self.db.execute("DELETE FROM sign_ins WHERE used != 0 OR expires <= ?", (now,))
        self.db.execute("DELETE FROM events WHERE at <= ?", (now - event_horizon,))

    # ---- sessions ----------------------------------------------------------------------------

    def add_session(self, token_digest: str, account_id: str, created: float) -> None:
        self.db.execute("INSERT INTO sessions (token_digest, account_id, created, last_used) "
                        "VALUES (?, ?, ?, ?)", (token_digest, account_id, created, created))

    def session(self, token_digest: str) -> tuple[str, float, float] | None:
        row = self.db.execute("SELECT account_id, created, last_used FROM sessions "
                              "WHERE token_digest = ?", (token_digest,)).fetchone()
        return tuple(row) if row else None

    def touch_session(self, token_digest: str, at: float) -> None:
        self.db.execute("UPDATE sessions SET last_used = ? WHERE token_digest = ?",
                        (at, token_digest))

    def prune_sessions(self, created_before: float, used_before: float) -> None:
        # Two statements, each on its own index.
        self.db.execute("DELETE FROM sessions WHERE created <= ?", (created_before,))
        self.db.execute("DELETE FROM sessions WHERE last_used <= ?", (used_before,))

    def session_account(self, token_digest: str) -> str | None:
        row = self.db.execute("SELECT account_id FROM sessions WHERE token_digest = ?",
                              (token_digest,)).fetchone()
        return row[0] if row else None

    def delete_session(self, token_digest: str) -> None:
        self.db.execute("DELETE FROM sessions WHERE token_digest = ?", (token_digest,))

    def delete_sessions_of(self, account_id: str) -> int:
        return self.db.execute("DELETE FROM sessions WHERE account_id = ?",
                               (account_id,)).rowcount

    # ---- rooms -------------------------------------------------------------------------------

    def _load(self, row) -> Room:
        room = Room.from_row(row)
        for account_id, kind, revoked in self.db.execute(
                "SELECT account_id, kind, revoked FROM members WHERE room_id = ? ORDER BY rowid",
                (room.id,)):
            room.members[account_id] = Member(account_id, kind, bool(revoked))
        for h, kind, email, expires, url in self.db.execute(
                "SELECT hash, kind, email, expires, url FROM invites WHERE room_id = ? "
                "ORDER BY rowid", (room.id,)):
            room.invites[h] = Invitation(hash=h, kind=kind, email=email, expires=expires, url=url)
        return room

    _ROOM = f"SELECT {Room.COLUMNS} FROM rooms"

    def room(self, room_id: str) -> Room | None:
        row = self.db.execute(self._ROOM + " WHERE id = ?", (room_id,)).fetchone()
        return self._load(row) if row else None

    def save_room(self, room: Room) -> None:
        self.db.execute(_ROOM_UPSERT, room.row())
        self.db.execute("DELETE FROM members WHERE room_id = ?", (room.id,))
        self.db.executemany("INSERT INTO members (room_id, account_id, kind, revoked) "
                            "VALUES (?, ?, ?, ?)",
                            room.member_rows())
        self.db.execute("DELETE FROM invites WHERE room_id = ?", (room.id,))
        self.db.executemany("INSERT INTO invites (hash, room_id, kind, email, expires, url) "
                            "VALUES (?, ?, ?, ?, ?, ?)",
                            room.invite_rows())

    def delete_room(self, room_id: str) -> None:
        for table in ROOM_TABLES:
            self.db.execute(f"DELETE FROM {table} = ?", (room_id,))

    def rooms_of(self, account_id: str) -> list[Room]:
        """Rooms `account_id` owns or is a member of (revoked ones too), oldest first."""
        rows = self.db.execute(
            self._ROOM + " WHERE owner = ? OR id IN (SELECT room_id FROM members "
            "WHERE account_id = ?) ORDER BY created, rowid", (account_id, account_id)).fetchall()
        return [self._load(row) for row in rows]

    def count_rooms(self, owner: str, now: float) -> int:
        """Rooms `owner` owns whose link has not lapsed."""
        return self.db.execute("SELECT COUNT(*) FROM rooms WHERE owner = ? AND "
                               "(expires IS NULL OR expires > ?)", (owner, now)).fetchone()[0]

    def count_icons(self, owner: str) -> int:
        return self.db.execute("SELECT COUNT(*) FROM rooms WHERE owner = ? AND icon IS NOT NULL",
                               (owner,)).fetchone()[0]

    def count_open_invites(self, owner: str, now: float) -> int:
        """Invitations still open in the rooms `owner` owns."""
        return self.db.execute("SELECT COUNT(*) FROM invites WHERE expires > ? AND room_id IN "
                               "(SELECT id FROM rooms WHERE owner = ?)",
                               (now, owner)).fetchone()[0]

    # ---- limits ------------------------------------------------------------------------------

    def count_event(self, key: str, now: float, since: float, limit: int) -> bool:
        (count,) = self.db.execute("SELECT COUNT(*) FROM events WHERE key = ? AND at > ? "
                                   "AND at <= ?", (key, since, now)).fetchone()
        if count >= limit:
            return False
        self.db.execute("INSERT INTO events (key, at) VALUES (?, ?)", (key, now))
        return True

    # ---- the media server's events ----------------------------------------------------------

    def take_webhook(self, digest: str, now: float, expires: float) -> bool:
        """Keeps `digest` until `expires`; False when it is already kept (a replay)."""
        self.db.execute("DELETE FROM webhook_events WHERE expires <= ?", (now,))
        return self.db.execute("INSERT INTO webhook_events (digest, expires) VALUES (?, ?) "
                               "ON CONFLICT (digest) DO NOTHING", (digest, expires)).rowcount == 1

    # ---- pokes -------------------------------------------------------------------------------

    def set_poke_key(self, room_id: str, identity: str, key: str) -> None:
        self.db.execute("INSERT OR REPLACE INTO poke_keys (room_id, identity, key, at) "
                        "VALUES (?, ?, ?, (SELECT COALESCE(MAX(at), 0) + 1 FROM poke_keys))",
                        (room_id, identity, key))

    def poke_key(self, room_id: str, identity: str) -> str | None:
        row = self.db.execute("SELECT key FROM poke_keys WHERE room_id = ? AND identity = ?",
                              (room_id, identity)).fetchone()
        return row[0] if row else None

    def joined_rooms(self, identity: str, limit: int) -> list[str]:
        """The rooms `identity` joined most recently, newest first."""
        return [r for (r,) in self.db.execute(
            "SELECT room_id FROM poke_keys WHERE identity = ? ORDER BY at DESC LIMIT ?",
            (identity, limit))]

    def add_poke(self, room_id: str, other: str, target: str) -> None:
        self.db.execute("INSERT OR IGNORE INTO pokes (room_id, other, target) VALUES (?, ?, ?)",
                        (room_id, other, target))

    def take_pokes(self, room_id: str) -> list[tuple[str, str]]:
        found = self.db.execute("SELECT other, target FROM pokes WHERE room_id = ?",
                                (room_id,)).fetchall()
        self.db.execute("DELETE FROM pokes WHERE room_id = ?", (room_id,))
        return [tuple(p) for p in found]
