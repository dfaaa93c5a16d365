"""Test helpers for the service: a started devserver on free ports and a small API client."""

from __future__ import annotations

import contextlib
import pathlib
import ssl

import aiohttp

from devserver.settings import MediaSettings
from devserver.stack import Devserver, DevserverSettings


@contextlib.asynccontextmanager
async def devserver(tls: bool = False, state_dir: pathlib.Path | None = None):
    settings = DevserverSettings(media=MediaSettings(port=0, api_key="devkey", api_secret="s3cret"),
                                 service_ports=(0, 0), control_port=0, tls=tls)
    if state_dir is not None:
        settings.state_dir = state_dir
    server = Devserver(settings)
    await server.start()
    try:
        yield server
    finally:
        await server.stop()


@contextlib.asynccontextmanager
async def devserver_api(**options):
    """A started devserver (`options` as for `devserver`) and an Api on its first origin, as
    (server, api); the Api's session is `api.http`."""
    async with devserver(**options) as server, aiohttp.ClientSession() as http:
        yield server, Api(http, server.origins.urls()[0], server.control_url)


class Api:
    """Calls one origin of the service the way the desktop does (X-Orvix, bearer token)."""

    def __init__(self, http: aiohttp.ClientSession, origin: str, control: str,
                 ssl_context: ssl.SSLContext | None = None):
        self.http, self.origin, self.control, self.ssl = http, origin, control, ssl_context

    async def call(self, method: str, path: str, body=None, token: str | None = None):
        headers = {"X-Orvix": "1"}
        if token:
            headers["Authorization"] = "Bearer " + token
        async with self.http.request(method, self.origin + "/api" + path, json=body,
                                     headers=headers, ssl=self.ssl) as answer:
            return answer.status, await answer.json(content_type=None)

    async def ok(self, method: str, path: str, body=None, token: str | None = None):
        status, answer = await self.call(method, path, body, token)
        assert status == 200, (method, path, status, answer)
        return answer

    async def controls(self, method: str, path: str, body=None):
        async with self.http.request(method, self.control + path, json=body) as answer:
            return answer.status, await answer.json()

    async def sign_in(self, email: str, name: str = "") -> tuple[str, dict]:
        request = await self.ok("POST", "/auth/request", {"email": email, "app": True})
        _, mail = await self.controls("GET", f"/codes?email={email}")
        assert mail["id"] == request["id"]
        answer = await self.ok("POST", "/auth/verify",
                               {"id": request["id"], "code": mail["code"], "app": True})
        if name:
            answer["principal"] = await self.ok("PATCH", "/auth/me", {"name": name},
                                                answer["token"])
        return answer["token"], answer["principal"]
