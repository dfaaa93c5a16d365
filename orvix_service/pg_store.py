"""The service's store in PostgreSQL, which any number of service processes on any number of
hosts share: every sign-in, session, room, limit and poke is in the database, none in a
process.

psycopg2 (Debian's python3-psycopg2, libpq's C client: Debian's psycopg 3 is its pure-Python
build, which spent most of a service process's time in the driver), used synchronously on the
store's own threads: `run` hands each request's work to a
bounded pool of threads, each with one connection of its own, so the event loop never waits on
the database and a process never holds more than `connections` connections. Each unit is one
READ COMMITTED transaction in which every read that a write depends on holds a lock until the
unit ends, so that two requests on two hosts never both act on what the other has not yet
written: a room and a sign-in are read FOR UPDATE (a room in a list FOR SHARE), and the events
a limit counts and the rooms a quota counts are counted under an advisory lock of their key.
(SERIALIZABLE would do the same without the locks, but on tables this small its predicate
locks cover whole tables and pages, and concurrent sign-ins spent their time being run again.)
A unit that meets a deadlock, or a new account made at the same moment by another host, is run
again from the start, a bounded number of times.

A database that cannot be reached, or is lost in the middle, is `StoreUnavailable`: at start the
service says so in one line and exits; later each request is answered 503 while it lasts, and
the next request after it is back is served on a new connection.
"""

from __future__ import annotations

import asyncio
import concurrent.futures
import contextlib
import logging
import random
import threading
import time
import urllib.parse

import psycopg2
import psycopg2.extensions
from psycopg2 import errors as pg_errors

from orvix_service import migrations
from orvix_service.records import Account, Invitation, Member, Room, SignIn
from orvix_service.store import ROOM_TABLES, StoreUnavailable, room_upsert

log = logging.getLogger("orvix_service")

CONNECTIONS = 8
CONNECT_TIMEOUT = 5  # seconds
STATEMENT_TIMEOUT_MS = 10_000
SERIALIZATION_RETRIES = 20
# All processes take this lock (PostgreSQL's advisory locks are one number) while migrating.
MIGRATION_LOCK = 0x6F72_7669_7801
RETRYABLE = (pg_errors.SerializationFailure, pg_errors.DeadlockDetected,
             pg_errors.UniqueViolation)
BEGIN = "BEGIN ISOLATION LEVEL READ COMMITTED"
# Pruning scans whole tables and deletes what it finds, which waits on every request writing
# to them at the time: each process prunes each table at most this often.
PRUNE_EVERY = 10.0  # seconds

_ROOM_UPSERT = room_upsert("%s")


def shown_url(url: str) -> str:
    """`url` as it may be logged: without a password, should it hold one."""
    parts = urllib.parse.urlsplit(url)
    if parts.password is None:
        return url
    host = parts.hostname or ""
    netloc = f"{parts.username}@{host}" if parts.username else host
    if parts.port:
        netloc += f":{parts.port}"
    return urllib.parse.urlunsplit(parts._replace(netloc=netloc))


def _reason(e: Exception) -> str:
    """The first line of libpq's message, which names what went wrong."""
    lines = [line.strip() for line in str(e).splitlines() if line.strip()]
    reason = lines[0] if lines else type(e).__name__
    for prefix in ("connection failed:", "FATAL:"):
        reason = reason.removeprefix(prefix).strip()
    return reason


def _execute(db, sql: str, params=None) -> psycopg2.extensions.cursor:
    cursor = db.cursor()
    cursor.execute(sql, params)
    return cursor


class PgStore:
    def __init__(self, url: str, password: str | None = None, connections: int = CONNECTIONS):
        self.url = url
        self._options = {"password": password} if password else {}
        self._local = threading.local()
        self.executor = concurrent.futures.ThreadPoolExecutor(
            max_workers=connections, thread_name_prefix="orvix-pg")
        self._lost = False
        self._connections: set = set()  # every open one, to close at the end
        self._pruned: dict[str, float] = {}  # what was pruned, when (time.monotonic())
        self._connections_lock = threading.Lock()
        try:
            self.migrate()
        except BaseException:
            self.executor.shutdown(wait=False)
            raise

    # ---- connections -------------------------------------------------------------------------

    def _connect(self) -> psycopg2.extensions.connection:
        try:
            db = psycopg2.connect(
                self.url, connect_timeout=CONNECT_TIMEOUT,
                options=f"-c statement_timeout={STATEMENT_TIMEOUT_MS}",
                # A host that stops answering is given up on in seconds, not minutes.
                keepalives=1, keepalives_idle=5, keepalives_interval=2, keepalives_count=3,
                tcp_user_timeout=STATEMENT_TIMEOUT_MS, application_name="orvix-service",
                **self._options)
        except psycopg2.Error as e:
            raise StoreUnavailable(f"the database {shown_url(self.url)} cannot be used: "
                                   f"{_reason(e)}") from None
        db.autocommit = True  # each unit says BEGIN and COMMIT itself
        with self._connections_lock:
            self._connections.add(db)
        if self._lost:
            self._lost = False
            log.info("the database answers again")
        return db

    def _connection(self) -> psycopg2.extensions.connection:
        db = getattr(self._local, "db", None)
        if db is None or db.closed:
            self._drop_connection()
            db = self._local.db = self._connect()
        return db

    def _drop_connection(self) -> None:
        db = getattr(self._local, "db", None)
        self._local.db = None
        if db is not None:
            with self._connections_lock:
                self._connections.discard(db)
            db.close()

    def _execute(self, sql: str, params=None) -> psycopg2.extensions.cursor:
        return _execute(self._local.db, sql, params)

    # ---- schema ------------------------------------------------------------------------------

    def migrate(self) -> None:
        """Brings the schema up to date, once: the first process takes the lock and migrates,
        the others wait for it and find nothing left to do."""
        scripts = migrations.scripts("postgresql")
        db = self._connection()
        try:
            _execute(db, BEGIN)
            try:
                # A migration of a large database, or the wait for another process's, may take
                # longer than any request may.
                _execute(db, "SET LOCAL statement_timeout = 0")
                _execute(db, "SELECT pg_advisory_xact_lock(%s)", (MIGRATION_LOCK,))
                _execute(db, "CREATE TABLE IF NOT EXISTS schema_version "
                         "(version INTEGER NOT NULL)")
                row = _execute(db, "SELECT version FROM schema_version").fetchone()
                if row is None:
                    _execute(db, "INSERT INTO schema_version VALUES (0)")
                done = row[0] if row else 0
                if done > len(scripts):
                    raise RuntimeError(f"the database {shown_url(self.url)} was made by a newer "
                                       f"service (schema {done}, this one knows {len(scripts)})")
                for script in scripts[done:]:
                    for statement in migrations.statements(script):
                        _execute(db, statement)
                _execute(db, "UPDATE schema_version SET version = %s", (len(scripts),))
            except BaseException:
                self._rollback(db)
                raise
            _execute(db, "COMMIT")
        except psycopg2.OperationalError as e:
            self._drop_connection()
            raise StoreUnavailable(f"the database {shown_url(self.url)} cannot be used: "
                                   f"{_reason(e)}") from None
        except psycopg2.Error as e:
            self._drop_connection()
            raise StoreUnavailable(f"the database {shown_url(self.url)} cannot be migrated: "
                                   f"{_reason(e)}") from None
        finally:
            # The connection belongs to the thread that started the store, which serves no
            # requests: let it go.
            self._drop_connection()

    def version(self) -> int:
        db = self._connection()
        try:
            return _execute(db, "SELECT version FROM schema_version").fetchone()[0]
        finally:
            self._drop_connection()

    # ---- units of work -----------------------------------------------------------------------

    @contextlib.contextmanager
    def transaction(self):
        """One transaction on this thread's connection; nested uses join the outer one. A
        deadlock or a clash of new rows leaves as its psycopg2 error for `run_here` to retry; a
        lost database as `StoreUnavailable`."""
        local = self._local
        if getattr(local, "depth", 0):
            local.depth += 1
            try:
                yield
            finally:
                local.depth -= 1
            return
        db = self._connection()
        try:
            _execute(db, BEGIN)
        except psycopg2.OperationalError:
            # A connection the database dropped while it sat in the pool (the database
            # restarted): one new connection, and the unit starts there.
            self._drop_connection()
            db = self._connection()
            self._begin_or_lose(db)
        local.depth = 1
        try:
            yield
        except BaseException as e:
            local.depth = 0
            self._rollback(db)
            if isinstance(e, psycopg2.OperationalError) and not isinstance(e, RETRYABLE):
                raise self._lost_database(e) from None
            raise
        local.depth = 0
        try:
            _execute(db, "COMMIT")
        except RETRYABLE:
            raise
        except psycopg2.OperationalError as e:
            raise self._lost_database(e) from None

    def _begin_or_lose(self, db) -> None:
        try:
            _execute(db, BEGIN)
        except psycopg2.OperationalError as e:
            raise self._lost_database(e) from None

    def _rollback(self, db) -> None:
        try:
            if not db.closed:
                _execute(db, "ROLLBACK")
        except psycopg2.Error:
            pass
        if db.closed:
            self._drop_connection()

    def _lost_database(self, e: Exception) -> StoreUnavailable:
        self._drop_connection()
        if not self._lost:
            self._lost = True
            log.warning("the database %s was lost: %s", shown_url(self.url), _reason(e))
        return StoreUnavailable(f"the database was lost: {_reason(e)}")

    def run_here(self, work):
        """`work()` as one unit on the calling thread, run again (a bounded number of times,
        after a short random wait) when it clashed with another unit."""
        for attempt in range(SERIALIZATION_RETRIES):
            try:
                with self.transaction():
                    return work()
            except RETRYABLE:
                time.sleep(random.uniform(0, 0.002 * 2 ** min(attempt, 6)))
        raise StoreUnavailable("a request clashed with others too many times")

    async def run(self, work):
        """`work()` as one unit on one of the store's threads; its answer or its exception."""
        return await asyncio.get_running_loop().run_in_executor(self.executor, self.run_here,
                                                                work)

    def close(self) -> None:
        self.executor.shutdown(wait=True)
        with self._connections_lock:
            left, self._connections = self._connections, set()
        for db in left:
            db.close()

    def ping(self) -> None:
        self._execute("SELECT 1").fetchone()

    # ---- accounts ----------------------------------------------------------------------------

    def account(self, account_id: str) -> Account | None:
        row = self._execute("SELECT id, email, name, kind FROM accounts WHERE id = %s",
                            (account_id,)).fetchone()
        return Account(*row) if row else None

    def account_by_email(self, email: str) -> Account | None:
        row = self._execute("SELECT id, email, name, kind FROM accounts WHERE email = %s",
                            (email,)).fetchone()
        return Account(*row) if row else None

    def has_open_invitation(self, email: str, now: float) -> bool:
        return self._execute("SELECT 1 FROM invites WHERE kind = 'member' AND email = %s "
                             "AND expires > %s LIMIT 1", (email, now)).fetchone() is not None

    def save_account(self, account: Account) -> None:
        self._execute("INSERT INTO accounts (id, email, name, kind) VALUES (%s, %s, %s, %s) "
                      "ON CONFLICT (id) DO UPDATE SET email = excluded.email, "
                      "name = excluded.name, kind = excluded.kind",
                      (account.id, account.email, account.name, account.kind))

    # ---- sign-ins ----------------------------------------------------------------------------

    def sign_in(self, sign_in_id: str) -> SignIn | None:
        # Locked: its tries are counted by whoever reads it.
        row = self._execute(f"SELECT {SignIn.COLUMNS} FROM sign_ins WHERE id = %s",
                            (sign_in_id,)).fetchone()
        return SignIn.from_row(row) if row else None

    def save_sign_in(self, s: SignIn) -> None:
        self._execute("INSERT INTO sign_ins (id, email, client, code, expires, used, failures) "
                      "VALUES (%s, %s, %s, %s, %s, %s, %s) ON CONFLICT (id) DO UPDATE SET "
                      "email = excluded.email, client = excluded.client, code = excluded.code, "
                      "expires = excluded.expires, used = excluded.used, "
                      "failures = excluded.failures",
                      (s.id, s.email, s.client, s.code, s.expires, int(s.used), s.failures))

    def delete_sign_in(self, sign_in_id: str) -> None:
        self._execute("DELETE FROM sign_ins WHERE id = %s", (sign_in_id,))

    def delete_sign_ins_of(self, email: str, client: str) -> None:
        self._execute("DELETE FROM sign_ins WHERE email = %s AND client = %s", (email, client))

    def known_network(self, email: str, client: str, since: float) -> bool:
        return self._execute("SELECT 1 FROM known_networks WHERE email = %s AND client = %s "
                             "AND at > %s", (email, client, since)).fetchone() is not None

    def add_known_network(self, email: str, client: str, at: float) -> None:
        self._execute("INSERT INTO known_networks (email, client, at) VALUES (%s, %s, %s) "
                      "ON CONFLICT (email, client) DO UPDATE SET at = excluded.at",
                      (email, client, at))

    def prune_known_networks(self, before: float) -> None:
        if not self._due("known_networks"):
            return
        self._execute("DELETE FROM known_networks WHERE at <= %s", (before,))

    def _due(self, what: str) -> bool:
        """Whether `what` was last pruned by this process long enough ago; if so, it is now."""
        with self._connections_lock:
            now = time.monotonic()
            if now - self._pruned.get(what, -PRUNE_EVERY) < PRUNE_EVERY:
                return False
            self._pruned[what] = now
            return True

    def prune(self, now: float, event_horizon: float) -> None:
        if not self._due("sign_ins"):
            return
        self._execute("DELETE FROM sign_ins WHERE used != 0 OR expires <= %s", (now,))
        self._execute("DELETE FROM events WHERE at <= %s", (now - event_horizon,))

    # ---- sessions ----------------------------------------------------------------------------

    def add_session(self, token_digest: str, account_id: str, created: float) -> None:
        self._execute("INSERT INTO sessions (token_digest, account_id, created, last_used) "
                      "VALUES (%s, %s, %s, %s)", (token_digest, account_id, created, created))

    def session(self, token_digest: str) -> tuple[str, float, float] | None:
        row = self._execute("SELECT account_id, created, last_used FROM sessions "
                            "WHERE token_digest = %s", (token_digest,)).fetchone()
        return tuple(row) if row else None

    def touch_session(self, token_digest: str, at: float) -> None:
        self._execute("UPDATE sessions SET last_used = %s WHERE token_digest = %s",
                      (at, token_digest))

    def prune_sessions(self, created_before: float, used_before: float) -> None:
        if not self._due("sessions"):
            return
        self._execute("DELETE FROM sessions WHERE created <= %s OR last_used <= %s",
                      (created_before, used_before))

    def session_account(self, token_digest: str) -> str | None:
        row = self._execute("SELECT account_id FROM sessions WHERE token_digest = %s",
                            (token_digest,)).fetchone()
        return row[0] if row else None

    def delete_session(self, token_digest: str) -> None:
        self._execute("DELETE FROM sessions WHERE token_digest = %s", (token_digest,))

    def delete_sessions_of(self, account_id: str) -> int:
        return self._execute("DELETE FROM sessions WHERE account_id = %s",
                             (account_id,)).rowcount

    # ---- rooms -------------------------------------------------------------------------------

    def _load(self, rows) -> list[Room]:
        """The rooms of `rows` with their members and invitations: three queries in all,
        however many rooms (a room list of a thousand is not two thousand round trips)."""
        rooms = {row[0]: Room.from_row(row) for row in rows}
        if not rooms:
            return []
        ids = list(rooms)
        for room_id, account_id, kind, revoked in self._execute(
                "SELECT room_id, account_id, kind, revoked FROM members "
                "WHERE room_id = ANY(%s) ORDER BY seq", (ids,)).fetchall():
            rooms[room_id].members[account_id] = Member(account_id, kind, bool(revoked))
        for room_id, h, kind, email, expires, url in self._execute(
                "SELECT room_id, hash, kind, email, expires, url FROM invites "
                "WHERE room_id = ANY(%s) ORDER BY seq", (ids,)).fetchall():
            rooms[room_id].invites[h] = Invitation(hash=h, kind=kind, email=email,
                                                   expires=expires, url=url)
        return list(rooms.values())

    _ROOM = f"SELECT {Room.COLUMNS} FROM rooms"

    def room(self, room_id: str) -> Room | None:
        # Locked: whoever reads a room may write it back, members and all.
        rooms = self._load(self._execute(self._ROOM + " WHERE id = %s FOR UPDATE",
                                         (room_id,)).fetchall())
        return rooms[0] if rooms else None

    def save_room(self, room: Room) -> None:
        self._execute(_ROOM_UPSERT, room.row())
        self._execute("DELETE FROM members WHERE room_id = %s", (room.id,))
        with self._local.db.cursor() as cursor:  # noqa: SIM117
            cursor.executemany("INSERT INTO members (room_id, account_id, kind, revoked) "
                               "VALUES (%s, %s, %s, %s)",
                               room.member_rows())
            self._execute("DELETE FROM invites WHERE room_id = %s", (room.id,))
            cursor.executemany("INSERT INTO invites (hash, room_id, kind, email, expires, url) "
                               "VALUES (%s, %s, %s, %s, %s, %s)",
                               room.invite_rows())

    def delete_room(self, room_id: str) -> None:
        for table in ROOM_TABLES:
            self._execute(f"DELETE FROM {table} = %s", (room_id,))

    def rooms_of(self, account_id: str) -> list[Room]:
        """Rooms `account_id` owns or is a member of (revoked ones too), oldest first."""
        rows = self._execute(
            self._ROOM + " WHERE owner = %s OR id IN (SELECT room_id FROM members "
            "WHERE account_id = %s) ORDER BY created, seq FOR SHARE",
            (account_id, account_id)).fetchall()
        return self._load(rows)

    def _lock(self, key: str) -> None:
        """Holds `key` until the unit ends: whoever counts under it sees every write of those
        who held it before."""
        self._execute("SELECT pg_advisory_xact_lock(hashtextextended(%s, 0))", (key,))

    def count_rooms(self, owner: str, now: float) -> int:
        """Rooms `owner` owns whose link has not lapsed."""
        self._lock("quota:" + owner)
        return self._execute("SELECT COUNT(*) FROM rooms WHERE owner = %s AND "
                             "(expires IS NULL OR expires > %s)", (owner, now)).fetchone()[0]

    def count_icons(self, owner: str) -> int:
        self._lock("quota:" + owner)
        return self._execute("SELECT COUNT(*) FROM rooms WHERE owner = %s AND icon IS NOT NULL",
                             (owner,)).fetchone()[0]

    def count_open_invites(self, owner: str, now: float) -> int:
        """Invitations still open in the rooms `owner` owns."""
        self._lock("quota:" + owner)
        return self._execute("SELECT COUNT(*) FROM invites WHERE expires > %s AND room_id IN "
                             "(SELECT id FROM rooms WHERE owner = %s)",
                             (now, owner)).fetchone()[0]

    # ---- the media server's events -----------------------------------------------------------

    def take_webhook(self, digest: str, now: float, expires: float) -> bool:
        """Keeps `digest` until `expires`; False when it is already kept (a replay)."""
        self._execute("DELETE FROM webhook_events WHERE expires <= %s", (now,))
        return self._execute("INSERT INTO webhook_events (digest, expires) VALUES (%s, %s) "
                             "ON CONFLICT (digest) DO NOTHING", (digest, expires)).rowcount == 1

    # ---- limits ------------------------------------------------------------------------------

    def count_event(self, key: str, now: float, since: float, limit: int) -> bool:
        # The lock, then the count and the insert in one statement, whose view of the table
        # starts once the lock is held.
        self._lock("events:" + key)
        added = self._execute("INSERT INTO events (key, at) SELECT %s, %s WHERE (SELECT COUNT(*) "
                              "FROM events WHERE key = %s AND at > %s AND at <= %s) < %s "
                              "RETURNING 1", (key, now, key, since, now, limit))
        return added.fetchone() is not None

    # ---- pokes -------------------------------------------------------------------------------

    def set_poke_key(self, room_id: str, identity: str, key: str) -> None:
        self._execute("INSERT INTO poke_keys (room_id, identity, key, at) "
                      "VALUES (%s, %s, %s, nextval('poke_key_order')) "
                      "ON CONFLICT (room_id, identity) DO UPDATE SET key = excluded.key, "
                      "at = excluded.at", (room_id, identity, key))

    def poke_key(self, room_id: str, identity: str) -> str | None:
        row = self._execute("SELECT key FROM poke_keys WHERE room_id = %s AND identity = %s",
                            (room_id, identity)).fetchone()
        return row[0] if row else None

    def joined_rooms(self, identity: str, limit: int) -> list[str]:
        """The rooms `identity` joined most recently, newest first."""
        return [r for (r,) in self._execute(
            "SELECT room_id FROM poke_keys WHERE identity = %s ORDER BY at DESC LIMIT %s",
            (identity, limit)).fetchall()]

    def add_poke(self, room_id: str, other: str, target: str) -> None:
        self._execute("INSERT INTO pokes (room_id, other, target) VALUES (%s, %s, %s) "
                      "ON CONFLICT DO NOTHING", (room_id, other, target))

    def take_pokes(self, room_id: str) -> list[tuple[str, str]]:
        return [tuple(p) for p in self._execute(
            "DELETE FROM pokes WHERE room_id = %s RETURNING other, target",
            (room_id,)).fetchall()]
