"""The page behind a room's web link, `GET /?room=<id>` (and `&invite=<token>` for an
invitation): the link that the program copies and that invitation mails carry opens in a
browser, and this page hands it to the program by its own link, `orvix://join/<id>` (with
`?invite=<token>` when the web link had one).

The page is plain HTML with one inline style allowed by its digest: no script, nothing from
elsewhere, and a Content-Security-Policy that says so. The caller is not signed in here, so the
room's name shows only where having the link is enough to know it (a public room, a quick-call
link, an open invitation to the room); a private room is named "a private room". Every id the
page shows or links to is checked against its grammar first and escaped as well.
"""

from __future__ import annotations

import base64
import hashlib
import html
import re

from aiohttp import web

from orvix_service.records import DIRECT, PUBLIC
from orvix_service.state import ApiError, ServiceState

PATH = "/"
ROOM_ID = re.compile(r"[A-Za-z0-9._-]{1,64}")
INVITE_TOKEN = re.compile(r"[A-Za-z0-9_-]{1,64}")

GET_THE_PROGRAM = ("No Orvix on this computer yet? Ask whoever runs Orvix for your team for the "
                   "orvix-desktop package, install it, and open this link again.")

STYLE = ("body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
         "background:#141519;color:#F2F3F5;font:15px/1.5 Inter,system-ui,sans-serif}"
         "main{max-width:26rem;padding:2rem;text-align:center}"
         "h1{font-size:1.3rem;margin:0 0 .5rem}"
         "p{color:#9BA1AC;margin:.75rem 0}"
         "a.open{display:inline-block;margin:1rem 0;padding:.6rem 1.4rem;border-radius:9px;"
         "background:#4F8CFF;color:#fff;font-weight:600;text-decoration:none}")
_STYLE_HASH = base64.b64encode(hashlib.sha256(STYLE.encode()).digest()).decode()
CONTENT_SECURITY_POLICY = (f"default-src 'none'; style-src 'sha256-{_STYLE_HASH}'; "
                           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")
HEADERS = {
    "Content-Security-Policy": CONTENT_SECURITY_POLICY,
    "X-Content-Type-Options": "nosniff",
    # The address may hold an invitation: it goes nowhere else and is not kept.
    "Referrer-Policy": "no-referrer",
    "Cache-Control": "no-store",
}


def page(status: int, title: str, text: str, link: str | None = None) -> web.Response:
    """The page: a title, one line, the button to open `link` (when given) and how to get the
    program."""
    button = ""
    if link is not None:
        button = f'<a class="open" href="{html.escape(link)}">Open in Orvix</a>'
        text_after = f"<p>{html.escape(GET_THE_PROGRAM)}</p>"
    else:
        text_after = ""
    body = ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            f"<title>{html.escape(title)} · Orvix</title><style>{STYLE}</style></head>"
            f"<body><main><h1>{html.escape(title)}</h1><p>{html.escape(text)}</p>"
            f"{button}{text_after}</main></body></html>\n")
    return web.Response(status=status, text=body, content_type="text/html", charset="utf-8",
                        headers=HEADERS)


def _one(request: web.Request, key: str) -> str | None:
    """The single value of `key` in the query; "" when it is given more than once."""
    values = request.query.getall(key, [])
    if not values:
        return None
    return values[0] if len(values) == 1 else ""


def add_route(app: web.Application, state: ServiceState) -> None:
    async def room_page(request: web.Request) -> web.Response:
        room_id = _one(request, "room")
        invite = _one(request, "invite")
        if room_id is None or not ROOM_ID.fullmatch(room_id) or \
                (invite is not None and not INVITE_TOKEN.fullmatch(invite)):
            return page(400, "Not a room link",
                        "This address is not a link to an Orvix room. Check that it was copied "
                        "whole.")

        def look():
            room = state.room(room_id)  # 404 unknown or closed, 410 a lapsed quick-call link
            invitation = room.invites.get(invite) if invite is not None else None
            return room, invitation

        try:
            room, invitation = await state.store.run(look)
        except ApiError as e:
            return page(e.status, "Room not found" if e.status == 404 else "Link expired",
                        e.message)
        if invite is not None and (invitation is None or invitation.expires <= state.now()):
            return page(410, "Invitation not valid", "This invitation was used, revoked or has "
                        "expired. Ask the room's owner for a new one.")
        link = f"orvix://join/{room.id}" + (f"?invite={invite}" if invite is not None else "")
        if room.kind in (PUBLIC, DIRECT) or invitation is not None:
            title = room.name
            text = ("You are invited to this room." if invitation is not None
                    else "A call in Orvix.")
        else:
            title = "A private room"
            text = "Its members can open it in Orvix."
        return page(200, title, text, link)

    app.router.add_get(PATH, room_page)
