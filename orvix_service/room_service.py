"""The service's calls to the media server's room-service API, each with a fresh admin token.

`POST <http origin>/twirp/livekit.RoomService/<Method>` with a JSON body; a refusal comes back
as a non-2xx status with `{"code", "msg"}`. The same calls reach a real media server and the
development server's own.
"""

from __future__ import annotations

import asyncio
import base64
import logging
import urllib.parse

import aiohttp

from orvix_service import tokens

log = logging.getLogger("orvix_service.media")

PREFIX = "/twirp/livekit.RoomService/"
TIMEOUT = 5
# Rooms asked about in one ListRooms call, and people read per room: bounds on what a
# misbehaving media server can make the service hold.
MAX_ROOMS = 500
MAX_PEOPLE = 1000


def http_origin(media_url: str) -> str:
    """The HTTP origin of a media server given by its signalling URL (ws:// or wss://)."""
    parts = urllib.parse.urlsplit(media_url)
    scheme = {"ws": "http", "wss": "https"}.get(parts.scheme, parts.scheme)
    if scheme not in ("http", "https") or not parts.netloc:
        raise ValueError(f"the media server's URL must be ws://, wss://, http:// or https://, "
                         f"not {media_url!r}")
    return f"{scheme}://{parts.netloc}{parts.path.rstrip('/')}"


def _number(value) -> int:
    """An int64 of the protocol's JSON form: a number, or a string of digits."""
    try:
        return int(value)
    except (TypeError, ValueError):
        return 0


class RoomService:
    """Owned by the service; its HTTP session lives on the service's event loop."""

    def __init__(self, media_url: str, api_key: str, api_secret: str):
        self.base_url = http_origin(media_url)
        self.api_key = api_key
        self.api_secret = api_secret
        self._http: aiohttp.ClientSession | None = None

    async def _call(self, method: str, body: dict, room: str | None = None) -> dict | None:
        """The answer of `method`, or None when the media server answers not_found."""
        if self._http is None:
            self._http = aiohttp.ClientSession(timeout=aiohttp.ClientTimeout(total=TIMEOUT))
        token = tokens.mint_admin_token(self.api_key, self.api_secret, method, room)
        try:
            async with self._http.post(self.base_url + PREFIX + method, json=body,
                                       headers={"Authorization": "Bearer " + token}) as answer:
                if answer.status == 404:
                    return None
                answer.raise_for_status()
                found = await answer.json(content_type=None)
                return found if isinstance(found, dict) else {}
        except asyncio.TimeoutError:
            # aiohttp reports its time-out outside ClientError; callers handle one kind.
            raise aiohttp.ServerTimeoutError("the media server did not answer in time") from None
        except ValueError:
            raise aiohttp.ClientPayloadError(f"{method}: the answer is not JSON") from None

    async def participants(self, room_id: str) -> list[dict]:
        """Who is in the call of `room_id` (identity, name, joined_at_ms); hidden ones left out."""
        answer = await self._call("ListParticipants", {"room": room_id}, room_id) or {}
        people = answer.get("participants")
        found = []
        for p in people[:MAX_PEOPLE] if isinstance(people, list) else []:
            if not isinstance(p, dict) or not isinstance(p.get("identity"), str):
                continue
            permission = p.get("permission")
            if isinstance(permission, dict) and permission.get("hidden") is True:
                continue
            joined_ms = _number(p.get("joined_at_ms", p.get("joinedAtMs"))) \
                or _number(p.get("joined_at", p.get("joinedAt"))) * 1000
            name = p.get("name")
            found.append({"identity": p["identity"], "name": name if isinstance(name, str) else "",
                          "joined_at_ms": joined_ms})
        return found

    async def rooms(self, room_ids: list[str]) -> dict[str, list[dict]]:
        """The people in each call among `room_ids` that has anyone in it."""
        if not room_ids:
            return {}
        answer = await self._call("ListRooms", {"names": room_ids[:MAX_ROOMS]}) or {}
        listed = answer.get("rooms")
        busy = []
        for r in listed if isinstance(listed, list) else []:
            if isinstance(r, dict) and r.get("name") in room_ids and \
                    _number(r.get("num_participants", r.get("numParticipants"))) > 0:
                busy.append(r["name"])
        live = {}
        for room_id in busy:
            people = await self.participants(room_id)
            if people:
                live[room_id] = people
        return live

    async def send(self, room_id: str, identity: str, topic: str, payload: bytes) -> bool:
        """Sends a reliable data packet to `identity` in `room_id`; False when the room is gone."""
        answer = await self._call("SendData", {
            "room": room_id, "data": base64.b64encode(payload).decode(), "kind": "RELIABLE",
            "destination_identities": [identity], "topic": topic}, room_id)
        return answer is not None

    # Removing people is best effort: a media server that cannot be reached has nobody in a
    # call, and the service's own change (access removed, room closed) stands either way.

    async def remove(self, room_id: str, identity: str) -> None:
        try:
            await self._call("RemoveParticipant", {"room": room_id, "identity": identity}, room_id)
        except aiohttp.ClientError as e:
            log.warning("could not remove %s from the call of %s: %s", identity, room_id, e)

    async def close(self, room_id: str) -> None:
        try:
            await self._call("DeleteRoom", {"room": room_id})
        except aiohttp.ClientError as e:
            log.warning("could not end the call of %s: %s", room_id, e)

    async def aclose(self) -> None:
        if self._http is not None:
            await self._http.close()
