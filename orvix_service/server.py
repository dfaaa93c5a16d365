"""The service as it runs for a team: its API on one address, its state in SQLite, its mail by
SMTP, its calls on a real media server.

`Service` owns the store, the room-service client and the HTTP site; start and stop it on one
event loop. The development server builds the same `ServiceState` and API over a store in
memory (`devserver.stack`).
"""

from __future__ import annotations

import asyncio
import ipaddress
import logging
import resource
import ssl

from aiohttp import web

from orvix_service import api, room_page, tokens, webhook
from orvix_service.clock import Clock
from orvix_service.connections import AcceptErrorLog, Guard, GuardedSite
from orvix_service.config import Config
from orvix_service.mail import Mailer, SmtpMailer
from orvix_service.room_service import RoomService
from orvix_service.sqlite_store import SqliteStore
from orvix_service.store import Store
from orvix_service.state import ServiceState

log = logging.getLogger("orvix_service")


def _in_networks(address: str, networks: list) -> bool:
    try:
        return any(ipaddress.ip_address(address) in n for n in networks)
    except ValueError:
        return False


def raise_open_file_limit() -> None:
    """Every connection is a descriptor: take what the system allows (the unit sets it)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard > soft:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        except (ValueError, OSError):
            pass


class Service:
    def __init__(self, config: Config, mailer: Mailer | None = None, clock: Clock | None = None):
        self.config = config
        self.mailer = mailer or SmtpMailer(config.smtp)
        self.clock = clock or Clock()
        self.store: Store | None = None
        self.media: RoomService | None = None
        self.state: ServiceState | None = None
        self.runner: web.AppRunner | None = None
        self.accept_log: AcceptErrorLog | None = None
        self.url = ""

    def _ssl(self) -> ssl.SSLContext | None:
        if self.config.tls_certificate is None:
            return None
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(self.config.tls_certificate, self.config.tls_key)
        return context

    async def start(self) -> None:
        c = self.config
        if c.database_url:
            from orvix_service.pg_store import PgStore  # psycopg only where it is used
            self.store = await asyncio.get_running_loop().run_in_executor(
                None, lambda: PgStore(c.database_url, c.database_password,
                                      c.database_connections))
        else:
            self.store = SqliteStore(c.database)
        self.media = RoomService(c.media_url, c.api_key, c.api_secret)
        self.state = ServiceState(
            self.store, self.media, self.clock, web_origin=c.web_origin, media_url=c.media_url,
            mint=lambda identity, name, room: tokens.mint_token(c.api_key, c.api_secret,
                                                                identity, room, name=name),
            mailer=self.mailer, limits=c.limits, sign_up=c.sign_up)
        app = api.make_app(self.state, c.trusted_proxies)
        webhook.add_route(app, self.state, {c.api_key: c.api_secret})
        room_page.add_route(app, self.state)
        lim = c.limits
        proxies = c.trusted_proxies
        self.guard = Guard(lim.header_timeout, lim.idle_timeout, lim.connections_per_address,
                           exempt=lambda address: _in_networks(address, proxies))
        app.middlewares.insert(0, self.guard.middleware)
        # No access log: request paths carry invitation links.
        self.runner = web.AppRunner(app, access_log=None, keepalive_timeout=lim.idle_timeout)
        await self.runner.setup()
        raise_open_file_limit()
        self.accept_log = AcceptErrorLog(asyncio.get_running_loop())
        self.accept_log.install()
        context = self._ssl()
        # A long accept queue: connections over the cap are accepted and dropped at once, and a
        # flood of them must not leave other clients' connects waiting in the kernel.
        site = GuardedSite(self.runner, self.guard, c.host, c.port, ssl_context=context,
                           backlog=1024)
        await site.start()
        port = site._server.sockets[0].getsockname()[1]
        host = f"[{c.host}]" if ":" in c.host else c.host
        self.url = f"{'https' if context else 'http'}://{host}:{port}"

    async def stop(self) -> None:
        if self.runner is not None:
            await self.runner.cleanup()
        # The accept log stays with the loop: asyncio may still retry an accept it gave up.
        if self.media is not None:
            await self.media.aclose()
        if self.store is not None:
            self.store.close()
