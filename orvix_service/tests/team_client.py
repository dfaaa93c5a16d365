"""A small client of the service's API, as the program calls it, signing in with the code from
the mail."""

from __future__ import annotations

import asyncio

import aiohttp


class Client:
    def __init__(self, http: aiohttp.ClientSession, origin: str, sink):
        self.http, self.origin, self.sink = http, origin, sink

    async def call(self, method: str, path: str, body=None, token: str | None = None):
        headers = {"X-Orvix": "1"}
        if token:
            headers["Authorization"] = "Bearer " + token
        async with self.http.request(method, self.origin + "/api" + path, json=body,
                                     headers=headers) as answer:
            return answer.status, await answer.json(content_type=None)

    async def ok(self, method: str, path: str, body=None, token: str | None = None):
        status, answer = await self.call(method, path, body, token)
        assert status == 200, (method, path, status, answer)
        return answer

    async def sign_in(self, address: str, name: str = "") -> tuple[str, dict]:
        earlier = self.sink.latest.get(address)
        request = await self.ok("POST", "/auth/request", {"email": address, "app": True})
        for _ in range(100):  # the sink files each mail on its own thread
            if self.sink.latest.get(address) is not earlier:
                break
            await asyncio.sleep(0.02)
        code = self.sink.code_for(address)
        answer = await self.ok("POST", "/auth/verify",
                               {"id": request["id"], "code": code, "app": True})
        if name:
            answer["principal"] = await self.ok("PATCH", "/auth/me", {"name": name},
                                                answer["token"])
        return answer["token"], answer["principal"]
