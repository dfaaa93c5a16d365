"""Service processes as a team runs them: `python3 -m orvix_service --config`.

`service_process` runs one from a config file for as long as a block lasts. A `ServiceHost`
stands for a host of its own: on its own loopback address (127.0.0.2, 127.0.0.3, …) and a port
that stays the same when the process is killed and started again, all on one database
(PostgreSQL, or a SQLite file for processes of one host)."""

from __future__ import annotations

import asyncio
import contextlib
import json
import os
import pathlib
import re
import resource
import signal
import socket
import sys

from orvix_service.tests.conftest import API_KEY, API_SECRET
from orvix_service.tests.postgres_server import PASSWORD

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
START_TIMEOUT = 20

CONFIG = """
[listen]
host = "{host}"
port = {port}
trusted_proxies = {proxies}
[service]
web_origin = "https://orvix.test"
{database}
[media]
url = "{media}"
api_key = "{key}"
[mail]
host = "127.0.0.1"
port = {smtp}
security = "none"
from = "orvix@orvix.test"
"""


@contextlib.asynccontextmanager
async def service_process(config: pathlib.Path, tree: str | os.PathLike = ROOT,
                          files: int | None = None):
    """The service of the source tree `tree` started from `config` (its media server's secret
    API_SECRET in the environment), with at most `files` descriptors when given, as its
    systemd unit limits them. Yields its URL and its log, a bytearray that fills as it runs."""
    limit_files = None
    if files is not None:
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        files = files if hard == resource.RLIM_INFINITY else min(files, hard)

        def limit_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))

    child = await asyncio.create_subprocess_exec(
        sys.executable, "-m", "orvix_service", "--config", str(config), cwd=str(tree),
        env=dict(os.environ, ORVIX_MEDIA_API_SECRET=API_SECRET, PYTHONPATH=str(tree)),
        stderr=asyncio.subprocess.PIPE, preexec_fn=limit_files)
    log = bytearray()
    reading = None
    try:
        while True:
            line = await asyncio.wait_for(child.stderr.readline(), START_TIMEOUT)
            log.extend(line)
            if not line:
                raise RuntimeError(f"the service stopped before it listened: {log.decode()}")
            found = re.search(r"listening on (\S+)", line.decode(errors="replace"))
            if found:
                break

        async def keep_log():  # read it all, so that it never blocks on a full pipe
            while chunk := await child.stderr.read(65536):
                log.extend(chunk)
        reading = asyncio.ensure_future(keep_log())
        yield found.group(1), log
    finally:
        if child.returncode is None:
            child.terminate()
        await child.wait()
        if reading is not None:
            reading.cancel()


def free_port(host: str) -> int:
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


class ServiceHost:
    def __init__(self, folder, host: str, database: str, media_url: str, smtp_port: int,
                 trusted_proxies: tuple[str, ...] = (), extra: str = ""):
        """`database`: a postgresql:// URL, or the path of a SQLite file. `extra`: more tables
        of the config (`[limits]`, say)."""
        self.host = host
        self.port = free_port(host)
        self.url = f"http://{host}:{self.port}"
        self.config = folder / f"config-{host}.toml"
        if database.startswith("postgresql://"):
            database = f'[database]\nurl = "{database}"'
        else:
            database = f'database = "{database}"'
        self.config.write_text(CONFIG.format(host=host, port=self.port, database=database,
                                             proxies=json.dumps(list(trusted_proxies)),
                                             media=media_url, key=API_KEY, smtp=smtp_port)
                               + extra)
        self.child: asyncio.subprocess.Process | None = None
        self.log: list[str] = []
        self._drain: asyncio.Future | None = None

    async def start(self) -> None:
        env = dict(os.environ, ORVIX_MEDIA_API_SECRET=API_SECRET,
                   ORVIX_DATABASE_PASSWORD=PASSWORD)
        self.child = await asyncio.create_subprocess_exec(
            sys.executable, "-m", "orvix_service", "--config", str(self.config), cwd=ROOT,
            env=env, stderr=asyncio.subprocess.PIPE)
        loop = asyncio.get_running_loop()
        deadline = loop.time() + START_TIMEOUT
        while True:
            line = (await asyncio.wait_for(self.child.stderr.readline(),
                                           max(0.1, deadline - loop.time()))).decode()
            self.log.append(line)
            assert line, f"the service on {self.host} stopped before it listened: {self.log}"
            if re.search(r"listening on \S+", line):
                break
        # Keep reading its log so that it never blocks on a full pipe.
        self._drain = asyncio.ensure_future(self._read_log(self.child))

    async def _read_log(self, child) -> None:
        while line := await child.stderr.readline():
            self.log.append(line.decode())

    async def kill(self) -> None:
        """As a host that dies: SIGKILL, no goodbye."""
        if self.child is not None and self.child.returncode is None:
            self.child.send_signal(signal.SIGKILL)
            await self.child.wait()
        await self._drained()

    async def stop(self) -> None:
        if self.child is not None and self.child.returncode is None:
            self.child.terminate()
            try:
                await asyncio.wait_for(self.child.wait(), 10)
            except asyncio.TimeoutError:
                self.child.kill()
                await self.child.wait()
        await self._drained()

    async def _drained(self) -> None:
        if self._drain is not None:
            try:
                await asyncio.wait_for(self._drain, 5)
            except asyncio.TimeoutError:
                self._drain.cancel()
            self._drain = None
