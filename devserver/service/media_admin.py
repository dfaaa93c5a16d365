"""The service's calls to the media server's admin API, each with a fresh admin token."""

from __future__ import annotations

import asyncio
import base64
import logging

import aiohttp

from devserver import tokens

log = logging.getLogger("devserver.service")


class MediaAdmin:
    """Owned by the service; its HTTP session lives on the service's event loop."""

    def __init__(self, base_url: str, api_key: str, api_secret: str):
        self.base_url = base_url.rstrip("/")
        self.api_key = api_key
        self.api_secret = api_secret
        self._http: aiohttp.ClientSession | None = None

    def _headers(self) -> dict:
        return {"Authorization": "Bearer " + tokens.mint_admin_token(self.api_key, self.api_secret)}

    async def _call(self, method: str, path: str, body: dict | None = None):
        if self._http is None:
            self._http = aiohttp.ClientSession(timeout=aiohttp.ClientTimeout(total=5))
        try:
            async with self._http.request(method, self.base_url + path, json=body,
                                          headers=self._headers()) as answer:
                if answer.status == 404:
                    return None
                answer.raise_for_status()
                return await answer.json()
        except asyncio.TimeoutError:
            # aiohttp reports its time-out outside ClientError; callers handle one kind.
            raise aiohttp.ServerTimeoutError("the media server did not answer in time") from None

    async def rooms(self) -> dict[str, list[dict]]:
        return await self._call("GET", "/admin/rooms") or {}

    async def send(self, room_id: str, identity: str, topic: str, payload: bytes) -> bool:
        answer = await self._call("POST", "/admin/send_data", {
            "room": room_id, "topic": topic, "destination_identities": [identity],
            "payload_base64": base64.b64encode(payload).decode()})
        return bool(answer and answer.get("delivered"))

    # Removing people is best effort: a media server that cannot be reached has nobody in a
    # call, and the service's own change (access removed, room closed) stands either way.

    async def remove(self, room_id: str, identity: str) -> None:
        try:
            await self._call("POST", "/admin/remove_participant",
                             {"room": room_id, "identity": identity})
        except aiohttp.ClientError as e:
            log.warning("could not remove %s from the call of %s: %s", identity, room_id, e)

    async def close(self, room_id: str) -> None:
        try:
            await self._call("POST", "/admin/delete_room", {"room": room_id})
        except aiohttp.ClientError as e:
            log.warning("could not end the call of %s: %s", room_id, e)

    async def aclose(self) -> None:
        if self._http is not None:
            await self._http.close()
