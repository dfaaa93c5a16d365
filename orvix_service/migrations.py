"""The service's schema, as numbered migrations that both stores run: number N is the same
change in SQLite and in PostgreSQL, and a database records how many have run
(`schema_version`). A migration is one script when both databases read it alike, or a
`Dialects` pair where their SQL differs (PostgreSQL's REAL is single precision, so times are
DOUBLE PRECISION there; it has no rowid, so what is listed in insertion order has a `seq`).

Append only: a migration that has shipped is never edited, since databases out there ran it.
"""

from __future__ import annotations

import dataclasses


@dataclasses.dataclass(frozen=True)
class Dialects:
    sqlite: str
    postgresql: str


MIGRATIONS: list[str | Dialects] = [
    # 1: the first schema
    Dialects(
        sqlite="""
    CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,
                           name TEXT NOT NULL, kind TEXT NOT NULL);
    CREATE TABLE sign_ins (id TEXT PRIMARY KEY, email TEXT NOT NULL, client TEXT NOT NULL,
                           code TEXT NOT NULL, expires REAL NOT NULL, used INTEGER NOT NULL,
                           failures INTEGER NOT NULL);
    CREATE INDEX sign_ins_by_email ON sign_ins (email, client);
    CREATE TABLE sessions (token_digest TEXT PRIMARY KEY, account_id TEXT NOT NULL,
                           created REAL NOT NULL);
    CREATE INDEX sessions_by_account ON sessions (account_id);
    CREATE TABLE rooms (id TEXT PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL,
                        owner TEXT NOT NULL, created REAL NOT NULL, icon TEXT, expires INTEGER);
    CREATE INDEX rooms_by_owner ON rooms (owner);
    CREATE TABLE members (room_id TEXT NOT NULL, account_id TEXT NOT NULL, kind TEXT NOT NULL,
                          revoked INTEGER NOT NULL, PRIMARY KEY (room_id, account_id));
    CREATE INDEX members_by_account ON members (account_id);
    CREATE TABLE invites (hash TEXT PRIMARY KEY, room_id TEXT NOT NULL, kind TEXT NOT NULL,
                          email TEXT, expires INTEGER NOT NULL, url TEXT NOT NULL);
    CREATE INDEX invites_by_room ON invites (room_id);
    CREATE TABLE events (key TEXT NOT NULL, at REAL NOT NULL);
    CREATE INDEX events_by_key ON events (key, at);
    CREATE TABLE poke_keys (room_id TEXT NOT NULL, identity TEXT NOT NULL, key TEXT NOT NULL,
                            at INTEGER NOT NULL, PRIMARY KEY (room_id, identity));
    CREATE INDEX poke_keys_by_identity ON poke_keys (identity, at);
    CREATE TABLE pokes (room_id TEXT NOT NULL, other TEXT NOT NULL, target TEXT NOT NULL,
                        PRIMARY KEY (room_id, other, target));
    """,
        postgresql="""
    CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,
                           name TEXT NOT NULL, kind TEXT NOT NULL);
    CREATE TABLE sign_ins (id TEXT PRIMARY KEY, email TEXT NOT NULL, client TEXT NOT NULL,
                           code TEXT NOT NULL, expires DOUBLE PRECISION NOT NULL,
                           used INTEGER NOT NULL, failures INTEGER NOT NULL);
    CREATE INDEX sign_ins_by_email ON sign_ins (email, client);
    CREATE TABLE sessions (token_digest TEXT PRIMARY KEY, account_id TEXT NOT NULL,
                           created DOUBLE PRECISION NOT NULL);
    CREATE INDEX sessions_by_account ON sessions (account_id);
    CREATE TABLE rooms (id TEXT PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL,
                        owner TEXT NOT NULL, created DOUBLE PRECISION NOT NULL, icon TEXT,
                        expires BIGINT, seq BIGINT GENERATED ALWAYS AS IDENTITY);
    CREATE INDEX rooms_by_owner ON rooms (owner);
    CREATE TABLE members (room_id TEXT NOT NULL, account_id TEXT NOT NULL, kind TEXT NOT NULL,
                          revoked INTEGER NOT NULL, seq BIGINT GENERATED ALWAYS AS IDENTITY,
                          PRIMARY KEY (room_id, account_id));
    CREATE INDEX members_by_account ON members (account_id);
    CREATE TABLE invites (hash TEXT PRIMARY KEY, room_id TEXT NOT NULL, kind TEXT NOT NULL,
                          email TEXT, expires BIGINT NOT NULL, url TEXT NOT NULL,
                          seq BIGINT GENERATED ALWAYS AS IDENTITY);
    CREATE INDEX invites_by_room ON invites (room_id);
    CREATE TABLE events (key TEXT NOT NULL, at DOUBLE PRECISION NOT NULL);
    CREATE INDEX events_by_key ON events (key, at);
    CREATE SEQUENCE poke_key_order;
    CREATE TABLE poke_keys (room_id TEXT NOT NULL, identity TEXT NOT NULL, key TEXT NOT NULL,
                            at BIGINT NOT NULL, PRIMARY KEY (room_id, identity));
    CREATE INDEX poke_keys_by_identity ON poke_keys (identity, at);
    CREATE TABLE pokes (room_id TEXT NOT NULL, other TEXT NOT NULL, target TEXT NOT NULL,
                        PRIMARY KEY (room_id, other, target));
    """),
    # 2: pruning reads limit events and sign-ins by time
    """
    CREATE INDEX events_by_time ON events (at);
    CREATE INDEX sign_ins_by_expiry ON sign_ins (expires);
    """,
    # 3: sign-in ids and codes are kept as digests: the pending ones kept in clear go; the
    # networks an address signed in from, which keep their own limits
    Dialects(
        sqlite="""
    DELETE FROM sign_ins;
    CREATE TABLE known_networks (email TEXT NOT NULL, client TEXT NOT NULL, at REAL NOT NULL,
                                 PRIMARY KEY (email, client));
    CREATE INDEX known_networks_by_time ON known_networks (at);
    """,
        postgresql="""
    DELETE FROM sign_ins;
    CREATE TABLE known_networks (email TEXT NOT NULL, client TEXT NOT NULL,
                                 at DOUBLE PRECISION NOT NULL, PRIMARY KEY (email, client));
    CREATE INDEX known_networks_by_time ON known_networks (at);
    """),
    # 4: sessions end after a lifetime and after a time unused
    Dialects(
        sqlite="""
    ALTER TABLE sessions ADD COLUMN last_used REAL NOT NULL DEFAULT 0;
    UPDATE sessions SET last_used = created;
    CREATE INDEX sessions_by_created ON sessions (created);
    CREATE INDEX sessions_by_last_use ON sessions (last_used);
    """,
        postgresql="""
    ALTER TABLE sessions ADD COLUMN last_used DOUBLE PRECISION NOT NULL DEFAULT 0;
    UPDATE sessions SET last_used = created;
    CREATE INDEX sessions_by_created ON sessions (created);
    CREATE INDEX sessions_by_last_use ON sessions (last_used);
    """),
    # 5: the media server's events already taken, by body digest, until their token expires
    Dialects(
        sqlite="""
    CREATE TABLE webhook_events (digest TEXT PRIMARY KEY, expires REAL NOT NULL);
    CREATE INDEX webhook_events_by_expiry ON webhook_events (expires);
    """,
        postgresql="""
    CREATE TABLE webhook_events (digest TEXT PRIMARY KEY, expires DOUBLE PRECISION NOT NULL);
    CREATE INDEX webhook_events_by_expiry ON webhook_events (expires);
    """),
    # 6: room lists name each icon by its digest instead of carrying it; icons per owner
    # and invitations by owner are counted
    """
    ALTER TABLE rooms ADD COLUMN icon_digest TEXT;
    CREATE INDEX invites_by_expiry ON invites (room_id, expires);
    """,
]


def scripts(dialect: str) -> list[str]:
    """Each migration's script for `dialect` ("sqlite" or "postgresql"), in order."""
    return [m if isinstance(m, str) else getattr(m, dialect) for m in MIGRATIONS]


def statements(script: str) -> list[str]:
    return [s.strip() for s in script.split(";") if s.strip()]
