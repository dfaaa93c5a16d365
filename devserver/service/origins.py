"""The service's two origins: one application served on two loopback ports, each of which can
be taken down (its port then refuses connections) and brought back, to try failover.
"""

from __future__ import annotations

import ssl

from aiohttp import web

from devserver.settings import url_host


class Origins:
    """Owns the sites of one `web.AppRunner`; used on the server's event loop."""

    def __init__(self, runner: web.AppRunner, host: str, ports: list[int],
                 ssl_context: ssl.SSLContext | None = None):
        self.runner = runner
        self.host = host
        self.ports = list(ports)
        self.ssl_context = ssl_context
        self.sites: list[web.TCPSite | None] = [None] * len(ports)

    def urls(self) -> list[str]:
        scheme = "https" if self.ssl_context else "http"
        return [f"{scheme}://{url_host(self.host)}:{port}" for port in self.ports]

    def up(self) -> list[bool]:
        return [site is not None for site in self.sites]

    async def start(self, index: int) -> None:
        if self.sites[index] is not None:
            return
        site = web.TCPSite(self.runner, self.host, self.ports[index], ssl_context=self.ssl_context)
        await site.start()
        if self.ports[index] == 0:  # a free port was asked for: keep the one given
            self.ports[index] = site._server.sockets[0].getsockname()[1]
        self.sites[index] = site

    async def stop(self, index: int) -> None:
        site, self.sites[index] = self.sites[index], None
        if site is not None:
            await site.stop()
