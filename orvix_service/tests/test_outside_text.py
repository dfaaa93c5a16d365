"""Text from outside: a line break or a control character in any field is refused where it
enters, with a sentence the program shows; bytes that are no text are a 4xx, never a 500."""

from __future__ import annotations

import asyncio
import urllib.parse

import pytest

from orvix_service.tests.conftest import (async_test, mail_sink, media_server, service,
                                          service_config, team_service)

BREAKS = ["\r", "\n", "\u2028", "\u2029", "\x85", "\x00", "\x1b", "\x7f"]


async def raw_status(url: str, request: bytes) -> int:
    """The status of one request written byte by byte (headers no client library sends)."""
    parts = urllib.parse.urlsplit(url)
    reader, writer = await asyncio.open_connection(parts.hostname, parts.port)
    try:
        writer.write(request)
        await writer.drain()
        status_line = await asyncio.wait_for(reader.readline(), 5)
    finally:
        writer.close()
    return int(status_line.split()[1])


@async_test
async def test_line_breaks_and_control_characters_are_refused_in_every_field(tmp_path):
    async with team_service(tmp_path) as (sink, _, _, running, api):
        ann, _ = await api.sign_in("ann@example.org", "Ann")
        room = await api.ok("POST", "/rooms", {"name": "Team"}, ann)
        fields = [
            ("PATCH", "/auth/me", lambda t: {"name": f"Ann{t}Bcc: x@probe.test"}),
            ("POST", "/rooms", lambda t: {"name": f"Team{t}"}),
            ("PATCH", f"/rooms/{room['id']}", lambda t: {"name": f"{t}Team"}),
            ("POST", "/auth/request", lambda t: {"email": f"bob@example.org{t}"}),
            ("POST", f"/rooms/{room['id']}/invites",
             lambda t: {"kind": "member", "email": f"bob{t}@example.org", "send": True}),
            ("POST", "/join", lambda t: {"room": room["id"] + t}),
        ]
        for method, path, body in fields:
            for text in BREAKS:
                status, refused = await api.call(method, path, body(text), ann)
                field = next(k for k, v in body(text).items() if text in v)
                assert status == 400, (path, text)
                assert refused["error"].startswith(f"The field {field} holds a line "
                                                   "break"), (path, text)
        assert (await api.ok("GET", "/auth/me", token=ann))["name"] == "Ann"
        assert len(sink.messages) == 1  # Ann's code, nothing since

        # A name kept from before the check still gives a mail, on one line.
        running.store.db.execute("UPDATE accounts SET name = 'Ann\nBcc: x@probe.test'")
        await api.ok("POST", f"/rooms/{room['id']}/invites",
                     {"kind": "member", "email": "bob@example.org", "send": True}, ann)
        assert sink.messages[-1]["Subject"] == \
            "Ann Bcc: x@probe.test invited you to Team on Orvix"
        assert sink.recipients[-1] == ["bob@example.org"]


@pytest.mark.parametrize("request_bytes, status", [
    (b"GET /api/auth/me HTTP/1.1\r\nHost: t\r\nX-Orvix: 1\r\n"
     b"Authorization: Bearer \xff\xfe\xc3(\r\nConnection: close\r\n\r\n", 401),
    (b"GET /api/auth/me HTTP/1.1\r\nHost: t\r\nX-Orvix: 1\r\n"
     b"Authorization: Bearer caf\xc3\xa9\r\nConnection: close\r\n\r\n", 401),
    (b"GET /api/rooms/%ED%A0%80 HTTP/1.1\r\nHost: t\r\nX-Orvix: 1\r\n"
     b"Authorization: Bearer x\r\nConnection: close\r\n\r\n", 401),
])
@async_test
async def test_bytes_that_are_no_text_are_refused_not_a_fault(tmp_path, request_bytes, status):
    with mail_sink() as sink:
        async with media_server() as media:
            async with service(service_config(tmp_path / "orvix.db", media.url,
                                              sink.port)) as running:
                assert await raw_status(running.url, request_bytes) == status


@async_test
async def test_a_path_that_is_no_text_is_not_found(tmp_path):
    async with team_service(tmp_path) as (_, _, _, running, api):
        ann, _ = await api.sign_in("ann@example.org")
        for path in ("/api/rooms/%ED%A0%80", "/api/rooms/r_1/invites/%ED%A0%80/accept"):
            method = "GET" if path.count("/") == 3 else "POST"
            request = (f"{method} {path} HTTP/1.1\r\nHost: t\r\nX-Orvix: 1\r\n"
                       f"Authorization: Bearer {ann}\r\nContent-Length: 0\r\n"
                       "Connection: close\r\n\r\n").encode()
            assert await raw_status(running.url, request) == 404, path
