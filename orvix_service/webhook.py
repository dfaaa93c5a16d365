"""Events the media server posts to the service (its webhooks), so that the service learns
when a call has ended without asking for it.

The media server signs each post like its tokens: the `Authorization` header holds a JWT signed
with the API secret (`iss` = the API key) whose `sha256` claim is the base64 SHA-256 of the
body. Only `room_finished` is acted on: the people poked into that call are told it is over.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import logging

import jwt
from aiohttp import web

from orvix_service import tokens
from orvix_service.state import ServiceState

log = logging.getLogger("orvix_service.media")

PATH = "/media/webhook"
MAX_EVENT = 64 * 1024


def verify(body: bytes, authorization: str, keys: dict[str, str]) -> bool:
    token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") \
        else authorization
    if not token or len(token) > tokens.MAX_TOKEN_BYTES:
        return False
    try:
        issuer = jwt.decode(token, options={"verify_signature": False}).get("iss")
        secret = keys.get(issuer) if isinstance(issuer, str) else None
        if secret is None:
            return False
        claims = jwt.decode(token, secret, algorithms=["HS256"], leeway=tokens.LEEWAY,
                            options={"verify_aud": False})
    except (jwt.PyJWTError, AttributeError):
        return False
    digest = base64.b64encode(hashlib.sha256(body).digest()).decode()
    claimed = claims.get("sha256")
    return isinstance(claimed, str) and hmac.compare_digest(claimed, digest)


def add_route(app: web.Application, state: ServiceState, keys: dict[str, str]) -> None:
    async def event(request: web.Request) -> web.Response:
        if request.content_length is None or request.content_length > MAX_EVENT:
            return web.json_response({"error": "give the event's length, at most 64 KiB"},
                                     status=413)
        body = await request.read()
        if not verify(body, request.headers.get("Authorization", ""), keys):
            return web.json_response({"error": "not signed by the media server"}, status=401)
        try:
            posted = json.loads(body)
        except ValueError:
            return web.json_response({"error": "not JSON"}, status=400)
        room = posted.get("room") if isinstance(posted, dict) else None
        name = room.get("name") if isinstance(room, dict) else None
        if posted.get("event") == "room_finished" and isinstance(name, str):
            await state.call_over(name)
        return web.json_response({})

    app.router.add_post(PATH, event)
