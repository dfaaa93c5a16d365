"""The service's HTTP API under /api: JSON in and out, bearer tokens, `X-Orvix` on every call.

One `web.Application` serves every origin; it runs on the server's event loop. Behind a reverse
proxy, the client's address (which limits count by) is read from `X-Forwarded-For`, but only
on connections from the proxies named as trusted: anyone else could write any address there.
"""

from __future__ import annotations

import asyncio
import concurrent.futures
import ipaddress
import json
import logging

import aiohttp
from aiohttp import web

from orvix_service.state import ApiError, ServiceState
from orvix_service.store import StoreUnavailable
from orvix_service.text import all_text_valid, field_with_control, is_valid_text

log = logging.getLogger("orvix_service")

# Every body but a room's icon fits in a few KiB; the icon route takes the icon limit's worth.
MAX_BODY = 16 * 1024
# Seconds a request's body has to arrive once its headers have.
BODY_TIMEOUT = 20
# JSON is read on threads of its own, beside the store's, never on the event loop (nor behind
# the mail, which waits on SMTP on the default executor).
_PARSER = concurrent.futures.ThreadPoolExecutor(max_workers=2, thread_name_prefix="orvix-json")


def icon_body_limit(icon_bytes: int) -> int:
    """The body of a room update holding an icon of `icon_bytes` as a base64 data URL."""
    return (icon_bytes + 2) // 3 * 4 + 4096


def _error(status: int, message: str) -> web.Response:
    return web.json_response({"error": message}, status=status)


@web.middleware
async def errors(request: web.Request, handler):
    if request.path.startswith("/api/") and request.path != "/api/health" \
            and request.headers.get("X-Orvix") != "1":
        return _error(400, "This client is not an Orvix client.")
    try:
        return await handler(request)
    except ApiError as e:
        return _error(e.status, e.message)
    except StoreUnavailable:  # the database is down or unreachable, for now (the store logs it)
        return _error(503, "The service cannot reach its database. Try again in a moment.")
    except aiohttp.ClientError as e:  # the media server did not answer the service
        log.warning("media server call failed: %s", e)
        return _error(502, "The media server cannot be reached. Try again in a moment.")
    except web.HTTPRequestEntityTooLarge:
        return _error(413, "The request is too large.")
    except web.HTTPException as e:
        if e.status >= 400:
            return _error(e.status, e.reason + ".")
        raise
    except Exception:  # a fault of ours: the caller still gets an answer it can show
        log.exception("%s %s failed", request.method, request.path)
        return _error(500, "Something went wrong on the server. Try again in a moment.")


def _token(request: web.Request) -> str | None:
    auth = request.headers.get("Authorization", "")
    if not auth.startswith("Bearer "):
        return None
    token = auth[len("Bearer "):]
    # Our tokens are printable ASCII; bytes that are not UTF-8 arrive as surrogates, and any
    # such token is simply one that signs nobody in.
    return token if token.isascii() and token.isprintable() else ""


def _param(request: web.Request, key: str) -> str:
    """A part of the path: an id or hash, refused as unknown when it cannot be one."""
    value = request.match_info[key]
    if len(value) > 128 or not is_valid_text(value) or not value.isprintable():
        raise ApiError(404, "This room or invitation does not exist.")
    return value


async def _read(request: web.Request, limit: int) -> bytes:
    """The body, refused as soon as it is known to be over `limit`: from its Content-Length
    before a byte of it is read, or while it streams in."""
    too_large = ApiError(413, "The request is too large.")
    if request.content_length is not None and request.content_length > limit:
        raise too_large
    chunks, size = [], 0

    async def read_all():
        nonlocal size
        while chunk := await request.content.read(64 * 1024):
            size += len(chunk)
            if size > limit:
                raise too_large
            chunks.append(chunk)
    try:
        await asyncio.wait_for(read_all(), BODY_TIMEOUT)
    except asyncio.TimeoutError:
        raise ApiError(408, "The request took too long to arrive. Try again.") from None
    return b"".join(chunks)


def _parse(raw: bytes):
    try:
        body = json.loads(raw)
    except (ValueError, RecursionError):  # not JSON, or nested deeper than we read
        raise ApiError(400, "The request body is not JSON.") from None
    if not isinstance(body, dict):
        raise ApiError(400, "The request body must be a JSON object.")
    if not all_text_valid(body):
        raise ApiError(400, "The request holds text that is not valid Unicode.")
    field = field_with_control(body)
    if field is not None:
        raise ApiError(400, f"The field {field[:64]} holds a line break or another control "
                            "character. Remove it and try again.")
    return body


async def _body(request: web.Request, limit: int = MAX_BODY) -> dict:
    if not request.can_read_body:
        return {}
    raw = await _read(request, limit)
    return await asyncio.get_running_loop().run_in_executor(_PARSER, _parse, raw)


def client_address(request: web.Request, trusted_proxies: list) -> str:
    """The address of the client: the connection's, or, when it comes from a trusted proxy,
    the last address that proxy put in X-Forwarded-For."""
    remote = request.remote or ""
    try:
        if not any(ipaddress.ip_address(remote) in net for net in trusted_proxies):
            return remote
    except ValueError:
        return remote
    forwarded = request.headers.get("X-Forwarded-For", "").split(",")[-1].strip()
    try:
        return str(ipaddress.ip_address(forwarded))
    except ValueError:
        return remote


def make_app(state: ServiceState, trusted_proxies: list | None = None) -> web.Application:
    """`trusted_proxies`: networks (`ipaddress.ip_network`) of reverse proxies in front."""
    icon_body = icon_body_limit(state.limits.icon_bytes)
    app = web.Application(middlewares=[errors], client_max_size=icon_body)
    proxies = list(trusted_proxies or [])

    async def account(request):
        return await state.account(_token(request))

    async def optional_account(request):
        return await state.account(_token(request)) if _token(request) is not None else None

    async def health(request):
        # A host without its database serves nobody: answered 503, so that the program's
        # probe, or a load balancer's, sends people to another host.
        await state.check_database()
        return web.Response(text="ok")

    async def auth_request(request):
        return web.json_response(await state.request_code(await _body(request),
                                                          client_address(request, proxies)))

    async def sign_up(request):
        return web.json_response(state.sign_up.describe())

    async def auth_verify(request):
        return web.json_response(await state.verify(await _body(request)))

    async def me(request):
        return web.json_response((await account(request)).principal())

    async def me_patch(request):
        who = await account(request)
        return web.json_response(await state.rename_account(who, await _body(request)))

    async def logout(request):
        return web.json_response(await state.logout(_token(request)))

    async def logout_everywhere(request):
        return web.json_response(await state.logout_everywhere(await account(request)))

    async def rooms(request):
        return web.json_response(await state.list_rooms(await account(request)))

    async def rooms_create(request):
        who = await account(request)
        return web.json_response(await state.create_room(who, await _body(request)))

    async def rooms_live(request):
        return web.json_response(await state.live_rooms(await account(request)))

    def on_room(action, *parts: str, body_limit: int | None = None):
        """A handler answering with `action(account, room id, *parts, body)`: the parts are
        further pieces of the path, and the body is read only where it has a limit."""
        async def handler(request):
            who = await account(request)
            args = [_param(request, key) for key in ("id", *parts)]
            if body_limit is not None:
                args.append(await _body(request, body_limit))
            return web.json_response(await action(who, *args))
        return handler

    room_get = on_room(state.detail)
    room_patch = on_room(state.update_room, body_limit=icon_body)
    room_delete = on_room(state.close_room)
    room_keep = on_room(state.keep_room)
    invite = on_room(state.invite, body_limit=MAX_BODY)
    invite_delete = on_room(state.revoke, "hash")
    invite_accept = on_room(state.accept, "hash")
    member_delete = on_room(state.remove_member, "member")
    poke = on_room(state.poke, body_limit=MAX_BODY)

    async def room_icon(request):
        who = await account(request)
        found = await state.icon(who, _param(request, "id"))
        if found is None:
            raise ApiError(404, "This room has no icon.")
        picture, digest = found
        # Its address changes with the picture (?v=digest): it may be kept as long as wanted.
        headers = {"ETag": f'"{digest}"', "Cache-Control": "private, max-age=31536000, immutable"}
        if request.headers.get("If-None-Match") == headers["ETag"]:
            return web.Response(status=304, headers=headers)
        # As the room's own answers carry it: the program reads every answer as JSON.
        return web.json_response({"icon": picture}, headers=headers)

    async def join(request):
        who = await optional_account(request)
        return web.json_response(await state.join(who, await _body(request)))

    app.add_routes([
        web.get("/api/health", health),
        web.post("/api/auth/request", auth_request),
        web.post("/api/auth/verify", auth_verify),
        web.get("/api/auth/sign-up", sign_up),
        web.get("/api/auth/me", me),
        web.patch("/api/auth/me", me_patch),
        web.post("/api/auth/logout", logout),
        web.post("/api/auth/logout-everywhere", logout_everywhere),
        web.get("/api/rooms", rooms),
        web.post("/api/rooms", rooms_create),
        web.get("/api/rooms/live", rooms_live),
        web.get("/api/rooms/{id}", room_get),
        web.patch("/api/rooms/{id}", room_patch),
        web.delete("/api/rooms/{id}", room_delete),
        web.get("/api/rooms/{id}/icon", room_icon),
        web.post("/api/rooms/{id}/keep", room_keep),
        web.post("/api/rooms/{id}/invites", invite),
        web.delete("/api/rooms/{id}/invites/{hash}", invite_delete),
        web.post("/api/rooms/{id}/invites/{hash}/accept", invite_accept),
        web.delete("/api/rooms/{id}/members/{member}", member_delete),
        web.post("/api/rooms/{id}/poke", poke),
        web.post("/api/join", join),
    ])
    return app
