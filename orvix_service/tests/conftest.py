"""Shared fixtures: a local SMTP sink, the development server's media server, and the service
itself started from a config file on a SQLite file, all on loopback; `team_service` starts the
three together with a client of the service's API, as most tests begin."""

from __future__ import annotations

import contextlib
import email
import email.policy
import pathlib
import re
import socket
import threading
import typing

import aiohttp
from aiohttp import web
from aiosmtpd.controller import Controller

from devserver.media.server import MediaServer
from devserver.settings import MediaSettings
from devserver.tests.conftest import async_test, pb  # noqa: F401  (fixtures for these tests)
from orvix_service import config as service_config_file
from orvix_service.config import Config
from orvix_service.server import Service
from orvix_service.tests.postgres_server import postgres_fixture
from orvix_service.tests.team_client import Client

API_KEY, API_SECRET = "teamkey", "team-secret"

# One PostgreSQL server for the whole run, for the tests of the PostgreSQL store.
postgres = postgres_fixture()


class MailSink:
    """An SMTP server on loopback that keeps every message; `refuse` makes it answer 451."""

    def __init__(self):
        self.messages: list[email.message.EmailMessage] = []
        self.recipients: list[list[str]] = []  # each message's RCPT TO addresses
        self.latest: dict[str, email.message.EmailMessage] = {}  # address -> its newest mail
        self.refuse = False
        self.lock = threading.Lock()
        with socket.socket() as probe:  # the controller checks its own port: give it one
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.controller = Controller(self, hostname="127.0.0.1", port=port)

    async def handle_DATA(self, server, session, envelope):
        if self.refuse:
            return "451 Try again later"
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        with self.lock:
            self.messages.append(message)
            self.recipients.append(list(envelope.rcpt_tos))
            self.latest[message["To"]] = message
        return "250 OK"

    def start(self) -> int:
        self.controller.start()
        return self.controller.port

    def stop(self) -> None:
        self.controller.stop()

    def code_for(self, address: str) -> str:
        """The code of the newest sign-in mail to `address`, read from its text."""
        with self.lock:
            body = self.latest[address].get_content()
        return re.search(r"code is (\d{6})", body).group(1)


@contextlib.contextmanager
def mail_sink():
    sink = MailSink()
    sink.port = sink.start()
    try:
        yield sink
    finally:
        sink.stop()


@contextlib.asynccontextmanager
async def media_server():
    server = MediaServer(MediaSettings(port=0, api_key=API_KEY, api_secret=API_SECRET))
    runner = web.AppRunner(server.app(), access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    server.url = f"ws://127.0.0.1:{site._server.sockets[0].getsockname()[1]}"
    try:
        yield server
    finally:
        await runner.cleanup()


def write_service_config(database: pathlib.Path, media_url: str, smtp_port: int,
                         extra: str = "", listen: str = "") -> pathlib.Path:
    """The service's config file as a team writes it, beside the database; `extra` is more
    TOML at its end (a `[limits]` table, say), `listen` more of its [listen] table. Its media
    server's secret is ORVIX_MEDIA_API_SECRET = API_SECRET."""
    path = database.parent / "config.toml"
    path.write_text(f"""
[listen]
host = "127.0.0.1"
port = 0
{listen}
[service]
web_origin = "https://orvix.test"
database = "{database}"
[media]
url = "{media_url}"
api_key = "{API_KEY}"
[mail]
host = "127.0.0.1"
port = {smtp_port}
security = "none"
from = "Orvix <orvix@orvix.test>"
""" + extra)
    return path


def service_config(database: pathlib.Path, media_url: str, smtp_port: int,
                   extra: str = "", listen: str = "") -> Config:
    """The config of `write_service_config`, loaded as the service loads it."""
    return service_config_file.load(write_service_config(database, media_url, smtp_port, extra,
                                                         listen),
                                    env={"ORVIX_MEDIA_API_SECRET": API_SECRET})


@contextlib.asynccontextmanager
async def service(config: Config):
    running = Service(config)
    await running.start()
    try:
        yield running
    finally:
        await running.stop()


class TeamService(typing.NamedTuple):
    sink: MailSink
    media: MediaServer
    http: aiohttp.ClientSession
    running: Service
    api: Client  # the service's API, signing in with codes from `sink`


@contextlib.asynccontextmanager
async def team_service(tmp_path: pathlib.Path, extra: str = ""):
    """The service from its config file on `tmp_path`/orvix.db (`extra`: more of the config, as
    for `service_config`), its mail to a sink, its calls on the media server."""
    with mail_sink() as sink:
        async with media_server() as media, aiohttp.ClientSession() as http:
            async with service(service_config(tmp_path / "orvix.db", media.url, sink.port,
                                              extra)) as running:
                yield TeamService(sink, media, http, running, Client(http, running.url, sink))


__all__ = ["async_test", "mail_sink", "media_server", "service", "service_config",
           "team_service", "write_service_config"]
