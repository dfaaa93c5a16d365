"""Test controls on their own loopback port: read sign-in codes and sent mail, make mail fail,
move the service's clock, take an origin down and bring it back. Nothing here exists on a real
service.
"""

from __future__ import annotations

import ipaddress
import math

from aiohttp import web

from devserver.service.outbox import Outbox
from orvix_service.state import ServiceState


@web.middleware
async def loopback_only(request: web.Request, handler):
    try:
        if not ipaddress.ip_address(request.remote or "").is_loopback:
            raise ValueError
    except ValueError:
        return web.json_response({"error": "loopback only"}, status=403)
    return await handler(request)


def _seconds(value) -> bool:
    """A clock move in seconds: a finite number (JSON lets NaN and Infinity through)."""
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and math.isfinite(value) and abs(value) < 1e12)


def make_app(state: ServiceState, outbox: Outbox, origins) -> web.Application:
    app = web.Application(middlewares=[loopback_only], client_max_size=64 * 1024)

    async def codes(request):
        email = request.query.get("email", "").lower()
        found = [m for m in outbox.mails if m["kind"] == "code" and m["to"] == email]
        if not found:
            return web.json_response({"error": "no code for this address"}, status=404)
        return web.json_response({"id": found[-1]["id"], "code": found[-1]["code"]})

    async def outbox_get(request):
        return web.json_response(list(outbox.mails))

    async def mail_post(request):
        try:
            failing = (await request.json())["failing"]
            if not isinstance(failing, bool):
                raise ValueError
        except (ValueError, KeyError, TypeError):
            return web.json_response({"error": "give {\"failing\": true|false}"}, status=400)
        outbox.failing = failing
        return web.json_response({"failing": outbox.failing})

    async def clock_get(request):
        return web.json_response({"now": state.clock.now()})

    async def clock_post(request):
        try:
            body = await request.json()
        except ValueError:
            body = None
        if not isinstance(body, dict):
            body = {}
        if _seconds(body.get("advance")):
            state.clock.advance(body["advance"])
        elif _seconds(body.get("set")):
            state.clock.set(body["set"])
        else:
            return web.json_response({"error": "give advance or set in seconds"}, status=400)
        return web.json_response({"now": state.clock.now()})

    async def origin_post(request):
        try:
            index = int(request.match_info["index"])
            body = await request.json()
            up = body["up"]
            if not isinstance(up, bool):
                raise ValueError
        except (ValueError, KeyError, TypeError):
            return web.json_response({"error": "give {\"up\": true|false}"}, status=400)
        if index not in (0, 1):
            return web.json_response({"error": "origin 0 or 1"}, status=404)
        await (origins.start(index) if up else origins.stop(index))
        return web.json_response({"origins": origins.urls(), "up": origins.up()})

    async def origin_get(request):
        return web.json_response({"origins": origins.urls(), "up": origins.up()})

    app.add_routes([
        web.get("/codes", codes),
        web.get("/outbox", outbox_get),
        web.post("/mail", mail_post),
        web.get("/clock", clock_get),
        web.post("/clock", clock_post),
        web.get("/origins", origin_get),
        web.post("/origins/{index}", origin_post),
    ])
    return app
