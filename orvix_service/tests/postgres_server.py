"""A PostgreSQL server for the tests: Debian's PostgreSQL 15 in a temporary folder, on a free
loopback port, with one password-protected role. The server refuses to run as root, so when the
tests do (as in CI) it runs as `nobody`.

`PostgresServer.start()` makes the cluster and starts it; `stop()`/`start()` again restart it
on the same folder and port (the tests restart the database under load); `close()` stops it
and removes the folder.
"""

from __future__ import annotations

import os
import pathlib
import pwd
import shutil
import socket
import subprocess
import tempfile

BIN = pathlib.Path("/usr/lib/postgresql/15/bin")
USER, PASSWORD = "orvix", "orvix-test-password"
START_TIMEOUT = 30


def available() -> bool:
    return (BIN / "initdb").exists() and (BIN / "pg_ctl").exists()


def _free_port(host: str) -> int:
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


class PostgresServer:
    def __init__(self, host: str = "127.0.0.1"):
        self.host = host
        self.port = _free_port(host)
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="orvix-pg-"))
        self.data = self.folder / "data"
        self.log = self.folder / "server.log"
        self.as_nobody = os.geteuid() == 0
        self.running = False
        self._databases = 0

    def _run(self, *command: str, timeout: float = START_TIMEOUT) -> None:
        argv = [str(c) for c in command]
        if self.as_nobody:
            argv = ["runuser", "-u", "nobody", "--"] + argv
        done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout,
                              cwd=self.folder)
        if done.returncode != 0:
            log = self.log.read_text(errors="replace")[-4000:] if self.log.exists() else ""
            raise RuntimeError(f"{argv} failed ({done.returncode}): {done.stdout}{done.stderr}"
                               f"\n{log}")

    def _initdb(self) -> None:
        password_file = self.folder / "password"
        password_file.write_text(PASSWORD)
        if self.as_nobody:
            nobody = pwd.getpwnam("nobody")
            os.chmod(self.folder, 0o700)
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
            os.chown(password_file, nobody.pw_uid, nobody.pw_gid)
        self._run(BIN / "initdb", "-D", self.data, "-U", USER, "--pwfile", password_file,
                  "-A", "scram-sha-256", "-E", "UTF8", "--no-sync")
        password_file.unlink()
        with open(self.data / "postgresql.conf", "a") as conf:
            # A test server: no need to survive a power cut, so no fsync; the socket lives in
            # the cluster's own folder, not /run/postgresql.
            conf.write(f"listen_addresses = '{self.host}'\nport = {self.port}\n"
                       f"unix_socket_directories = '{self.folder}'\nfsync = off\n"
                       "max_connections = 200\nshared_buffers = 32MB\n")

    def start(self) -> None:
        if not self.data.exists():
            self._initdb()
        self._run(BIN / "pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", START_TIMEOUT,
                  "start")
        self.running = True

    def stop(self, mode: str = "fast") -> None:
        """`fast` ends the sessions and stops; `immediate` stops as a crash would."""
        if self.running:
            self._run(BIN / "pg_ctl", "-D", self.data, "-m", mode, "-w", "stop")
            self.running = False

    def close(self) -> None:
        try:
            self.stop("immediate")
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)

    def url(self, database: str = "postgres") -> str:
        """The URL of `database`, without the password (it travels apart, as in the config)."""
        return f"postgresql://{USER}@{self.host}:{self.port}/{database}"

    def connect(self, database: str = "postgres") -> "Connection":
        import psycopg2
        db = psycopg2.connect(self.url(database), password=PASSWORD, connect_timeout=10)
        db.autocommit = True
        return Connection(db)

    def new_database(self) -> str:
        """A fresh, empty database, so each test starts on its own."""
        self._databases += 1
        name = f"orvix_{os.getpid()}_{self._databases}"
        with self.connect() as db:
            db.execute(f'CREATE DATABASE "{name}"')
        return name


class Connection:
    """A connection of the tests' own, each statement committed as it runs."""

    def __init__(self, db):
        self.db = db

    def execute(self, sql: str, params=None):
        cursor = self.db.cursor()
        cursor.execute(sql, params)
        return cursor

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.db.close()


def postgres_fixture():
    """A pytest fixture over one server for the whole run (see conftest.py)."""
    import pytest

    @pytest.fixture(scope="session")
    def postgres():
        server = PostgresServer()
        try:
            server.start()
            yield server
        finally:
            server.close()

    return postgres
