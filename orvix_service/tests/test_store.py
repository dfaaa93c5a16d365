"""The SQLite store's schema: an older database is brought up to date with what it holds, and
a database from a newer service is refused rather than misread."""

from __future__ import annotations

import sqlite3

import pytest

from orvix_service import sqlite_store
from orvix_service.sqlite_store import SqliteStore


def test_an_older_database_is_migrated_and_keeps_its_records(tmp_path):
    path = str(tmp_path / "orvix.db")
    old = sqlite3.connect(path, isolation_level=None)
    old.execute("CREATE TABLE schema_version (version INTEGER NOT NULL)")
    old.execute("INSERT INTO schema_version VALUES (1)")
    for statement in sqlite_store._statements(sqlite_store.MIGRATIONS[0]):
        old.execute(statement)
    old.execute("INSERT INTO accounts VALUES ('u_1', 'ann@example.org', 'Ann', 'user')")
    old.close()

    store = SqliteStore(path)
    assert store.version() == len(sqlite_store.MIGRATIONS)
    assert store.account_by_email("ann@example.org").name == "Ann"
    indexes = {name for (name,) in store.db.execute(
        "SELECT name FROM sqlite_master WHERE type = 'index'")}
    assert {"events_by_time", "sign_ins_by_expiry"} <= indexes
    assert store.db.execute("PRAGMA journal_mode").fetchone() == ("wal",)
    store.close()
    # Opening it again runs nothing twice.
    assert SqliteStore(path).version() == len(sqlite_store.MIGRATIONS)


def test_a_database_from_a_newer_service_is_refused(tmp_path):
    path = str(tmp_path / "orvix.db")
    SqliteStore(path).db.execute("UPDATE schema_version SET version = 99")
    with pytest.raises(RuntimeError, match="made by a newer service"):
        SqliteStore(path)
