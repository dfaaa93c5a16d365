"""Events the media server posts to the service (its webhooks), so that the service learns
when a call has ended without asking for it.

The media server signs each post like its tokens: the `Authorization` header holds a JWT signed
with the API secret (`iss` = the API key) whose `sha256` claim is the base64 SHA-256 of the
body. Only `room_finished` is acted on: the people poked into that call are told it is over.

A signed post is good for a few minutes only (`exp` is required and near, `iat` and `nbf` are
not in the future), and each body is taken once: its digest is kept in the store until its
token expires, so a captured event replayed later changes nothing.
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
from orvix_service.text import all_text_valid

log = logging.getLogger("orvix_service.media")

PATH = "/media/webhook"
MAX_EVENT = 64 * 1024
# The longest a signed post is good for: the media server signs each one as it sends it.
MAX_VALIDITY = 10 * 60


def verify(body: bytes, authorization: str, keys: dict[str, str],
           now: float) -> tuple[str, float] | None:
    """The body's digest and the time its token expires, when the media server signed this
    body just now; None otherwise."""
    token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") \
        else authorization
    if not token or len(token) > tokens.MAX_TOKEN_BYTES or not token.isascii():
        return None
    try:
        unverified = jwt.decode(token, options={"verify_signature": False})
        issuer = unverified.get("iss") if isinstance(unverified, dict) else None
        secret = keys.get(issuer) if isinstance(issuer, str) else None
        if secret is None:
            return None
        tokens._check_window(unverified, "webhook token")  # numbers, not text
        claims = jwt.decode(token, secret, algorithms=["HS256"],
                            options={"verify_aud": False, "verify_exp": False,
                                     "verify_nbf": False, "verify_iat": False,
                                     "require": ["exp"]})
    except (jwt.PyJWTError, tokens.TokenError, AttributeError, TypeError):
        return None
    expires = claims["exp"]
    if not now - tokens.LEEWAY < expires <= now + MAX_VALIDITY + tokens.LEEWAY:
        return None
    for claim in ("iat", "nbf"):
        if claims.get(claim, now) > now + tokens.LEEWAY:
            return None
    if "iat" in claims and claims["iat"] < now - MAX_VALIDITY - tokens.LEEWAY:
        return None
    digest = base64.b64encode(hashlib.sha256(body).digest()).decode()
    claimed = claims.get("sha256")
    if not isinstance(claimed, str) or not hmac.compare_digest(claimed, digest):
        return None
    return digest, float(expires) + tokens.LEEWAY


def add_route(app: web.Application, state: ServiceState, keys: dict[str, str]) -> None:
    async def event(request: web.Request) -> web.Response:
        if request.content_length is None or request.content_length > MAX_EVENT:
            return web.json_response({"error": "give the event's length, at most 64 KiB"},
                                     status=413)
        body = await request.read()
        signed = verify(body, request.headers.get("Authorization", ""), keys, state.clock.now())
        if signed is None:
            return web.json_response({"error": "not signed by the media server just now"},
                                     status=401)
        try:
            posted = json.loads(body)
        except (ValueError, RecursionError):
            return web.json_response({"error": "not JSON"}, status=400)
        if not isinstance(posted, dict) or not all_text_valid(posted):
            return web.json_response({"error": "not a JSON object of text"}, status=400)
        if not await state.take_event(*signed):
            return web.json_response({"error": "this event was already taken"}, status=409)
        room = posted.get("room")
        name = room.get("name") if isinstance(room, dict) else None
        if posted.get("event") == "room_finished" and isinstance(name, str):
            await state.call_over(name)
        return web.json_response({})

    app.router.add_post(PATH, event)
