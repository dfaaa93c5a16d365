"""The whole development server: the media server, the service on two origins, test controls.

The service is `orvix_service` itself, on a store in memory, with an outbox for its mail and
this media server reached through its room-service API, as a real one would be.

`Devserver` owns every runner and site; start and stop it on one event loop. Ports given as 0
are chosen free (tests do that); the URLs are known once `start` has returned.
"""

from __future__ import annotations

import asyncio
import dataclasses
import logging
import os
import pathlib
import tempfile

from aiohttp import web

from devserver.media.server import MediaServer
from devserver.models import ModelShelf
from devserver.service import control
from devserver.service.origins import Origins
from devserver.service.outbox import Outbox
from devserver.service.tls import make_certificates
from devserver import loopback
from devserver.settings import MediaSettings, is_bench_address, require_loopback, url_host
from orvix_service import api, tokens
from orvix_service.clock import Clock
from orvix_service.limits import DEVELOPMENT
from orvix_service.room_service import RoomService
from orvix_service.sqlite_store import SqliteStore
from orvix_service.state import ServiceState

log = logging.getLogger("devserver")

# Seconds the runners get to close their connections when the server stops: a client that holds
# its socket open and never answers a closing frame would otherwise hold the stop for as long
# as the web server's own shutdown allows (a minute).
STOP_LIMIT = 0.5


def default_state_dir() -> pathlib.Path:
    base = os.environ.get("XDG_RUNTIME_DIR") or tempfile.gettempdir()
    return pathlib.Path(base) / f"orvix-devserver-{os.getuid()}"


@dataclasses.dataclass
class DevserverSettings:
    media: MediaSettings = dataclasses.field(default_factory=MediaSettings.from_env)
    service_ports: tuple = (7890, 7891)
    control_port: int = 7892
    tls: bool = False
    # The media server's signalling for clients on wss:// (its own port, 0: a free one) with a
    # certificate of the same authority as under `tls`; the service's room-service calls stay on
    # the plain loopback port.
    media_tls: bool = False
    media_tls_port: int = 0
    state_dir: pathlib.Path = dataclasses.field(default_factory=default_state_dir)
    # The build's speech-models folder; its files are served under /models/ on the control
    # address and listed in a model catalogue written to the state folder.
    speech_models: pathlib.Path | None = None


async def _site(app: web.Application, host: str, port: int) -> tuple[web.AppRunner, int]:
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, host, port)
    await site.start()
    return runner, site._server.sockets[0].getsockname()[1]


class Devserver:
    def __init__(self, settings: DevserverSettings):
        self.settings = settings
        self.host = require_loopback(settings.media.host)
        if is_bench_address(self.host):
            loopback.gather_on(self.host)  # the media server's peers answer on that address
        self.media = MediaServer(settings.media)
        self.runners: list[web.AppRunner] = []
        self.state: ServiceState | None = None
        self.origins: Origins | None = None
        self.admin: RoomService | None = None
        self.store: SqliteStore | None = None
        self.outbox = Outbox()
        self.media_url = self.control_url = ""
        self.ca_path: pathlib.Path | None = None
        self.catalogue_path: pathlib.Path | None = None

    async def start(self) -> None:
        s = self.settings
        runner, media_port = await _site(self.media.app(), self.host, s.media.port)
        self.runners.append(runner)
        self.media_url = f"ws://{url_host(self.host)}:{media_port}"
        self.admin = RoomService(self.media_url, s.media.api_key, s.media.api_secret)
        self.store = SqliteStore(":memory:")
        ssl_context = None
        if s.tls or s.media_tls:
            self.ca_path, ssl_context = make_certificates(pathlib.Path(s.state_dir))
        if s.media_tls:
            site = web.TCPSite(runner, self.host, s.media_tls_port, ssl_context=ssl_context)
            await site.start()
            tls_port = site._server.sockets[0].getsockname()[1]
            self.media_url = f"wss://{url_host(self.host)}:{tls_port}"
        scheme = "https" if s.tls else "http"
        self.state = ServiceState(
            self.store, self.admin, Clock(),
            web_origin=f"{scheme}://{url_host(self.host)}:{s.service_ports[0]}",
            media_url=self.media_url,
            mint=lambda identity, name, room: tokens.mint_token(
                s.media.api_key, s.media.api_secret, identity, room, name=name),
            mailer=self.outbox, limits=DEVELOPMENT)
        self.media.on_room_finished.append(self.state.call_over)
        service_runner = web.AppRunner(api.make_app(self.state), access_log=None)
        await service_runner.setup()
        self.runners.append(service_runner)
        self.origins = Origins(service_runner, self.host, list(s.service_ports),
                               ssl_context if s.tls else None)
        for index in range(len(s.service_ports)):
            await self.origins.start(index)
        self.state.web_origin = self.origins.urls()[0]
        control_app = control.make_app(self.state, self.outbox, self.origins)
        shelf = self._model_shelf()
        if shelf is not None:
            control_app.add_subapp("/models/", shelf.app())
        runner, control_port = await _site(control_app, self.host, s.control_port)
        self.runners.append(runner)
        self.control_url = f"http://{url_host(self.host)}:{control_port}"
        if shelf is not None:
            self.catalogue_path = shelf.write_catalogue(self.control_url,
                                                        pathlib.Path(s.state_dir))

    def _model_shelf(self) -> ModelShelf | None:
        if self.settings.speech_models is None:
            return None
        shelf = ModelShelf(self.settings.speech_models)
        if missing := shelf.missing():
            log.warning("speech models not served: %s missing in %s", ", ".join(missing),
                        shelf.folder)
            return None
        return shelf

    async def stop(self) -> None:
        try:
            await asyncio.wait_for(self._stop_runners(), STOP_LIMIT)
        except asyncio.TimeoutError:
            log.warning("stopped with client connections still open after %.1f s", STOP_LIMIT)
        if self.admin is not None:
            await self.admin.aclose()
        if self.store is not None:
            self.store.close()

    async def _stop_runners(self) -> None:
        for runner in reversed(self.runners):
            await runner.cleanup()
