"""Service processes as a team runs them on several hosts: `python3 -m orvix_service --config`,
each on its own loopback address (127.0.0.2, 127.0.0.3, …) and a port that stays the same when
the process is killed and started again, all on one database (PostgreSQL, or a SQLite file for
processes of one host)."""

from __future__ import annotations

import asyncio
import json
import os
import re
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
