"""A PostgreSQL server for the tests: Debian's PostgreSQL 15 in a temporary folder, on a free
loopback port, with one password-protected role. The server refuses to run as root, so when the
tests do (as in CI) it runs as `nobody`.

`PostgresServer.start()` makes the cluster and starts it; `stop()`/`start()` again restart it
on the same folder and port (the tests restart the database under load); `close()` stops it
and removes the folder.

Tests of the program (not Python) start one as a process of their own:

    python3 -m orvix_service.tests.postgres_server --folder DIR --password-file FILE

It makes the cluster in DIR, writes the role's password to FILE, prints "postgres on URL" (a
fresh database's URL, without the password) once the server answers, and runs until SIGTERM or
until the test that started it is gone; then the server stops.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import pathlib
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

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
    def __init__(self, host: str = "127.0.0.1", folder: pathlib.Path | None = None):
        self.host = host
        self.port = _free_port(host)
        if folder is None:
            folder = pathlib.Path(tempfile.mkdtemp(prefix="orvix-pg-"))
        else:
            folder.mkdir(parents=True)
        self.folder = folder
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


def _signal_when_parent_ends(signum: int) -> None:
    """Has the kernel send `signum` to this process when the one that started it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signum)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m orvix_service.tests.postgres_server")
    parser.add_argument("--folder", required=True, type=pathlib.Path,
                        help="a folder that does not exist yet, for the cluster")
    parser.add_argument("--password-file", required=True, type=pathlib.Path)
    args = parser.parse_args(argv)
    # SIGTERM ends the wait below like ^C does.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    # The test gone, this process stops the server and removes its folder.
    _signal_when_parent_ends(signal.SIGTERM)
    server = PostgresServer(folder=args.folder)
    args.password_file.write_text(PASSWORD)
    args.password_file.chmod(0o600)
    child = None
    try:
        server._initdb()
        # In the foreground, as this process's child, so that it ends with it.
        with open(server.log, "ab") as log:
            child = subprocess.Popen(
                [str(BIN / "postgres"), "-D", str(server.data)], stdout=log, stderr=log,
                stdin=subprocess.DEVNULL, cwd=server.folder,
                user="nobody" if server.as_nobody else None,
                # Should this process die too, a SIGQUIT: PostgreSQL's immediate stop.
                preexec_fn=lambda: _signal_when_parent_ends(signal.SIGQUIT))
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            try:
                name = server.new_database()
                break
            except Exception:
                if child.poll() is not None or time.monotonic() > deadline:
                    print(server.log.read_text(errors="replace")[-4000:], file=sys.stderr)
                    return 1
                time.sleep(0.1)
        print(f"postgres on {server.url(name)}", flush=True)
        while child.poll() is None:
            time.sleep(0.5)
        return 1  # it stopped by itself
    except KeyboardInterrupt:
        return 0
    finally:
        if child is not None and child.poll() is None:
            child.send_signal(signal.SIGQUIT)
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        shutil.rmtree(server.folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
