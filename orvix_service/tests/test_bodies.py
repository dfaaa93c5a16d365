"""Request bodies are small, and refused as soon as they are known to be too large: by their
Content-Length before a byte is read, or while they stream in. The database's waits are off
the event loop: a request held by another process's lock does not hold anyone else's."""

from __future__ import annotations

import asyncio
import base64
import sqlite3
import urllib.parse

from orvix_service.tests.conftest import async_test, team_service


async def status_of(url: str, head: str, chunks: int = 0) -> tuple[int, int]:
    """Sends `head` and then up to `chunks` chunks of 16 KiB (chunked) until the service
    answers; gives its status and how many chunks had gone."""
    parts = urllib.parse.urlsplit(url)
    reader, writer = await asyncio.open_connection(parts.hostname, parts.port)
    sent = 0
    try:
        writer.write(head.encode())

        async def stream():
            nonlocal sent
            for _ in range(chunks):
                writer.write(b"4000\r\n" + b"[" * 16384 + b"\r\n")
                await writer.drain()
                sent += 1
        streaming = asyncio.ensure_future(stream())
        try:
            line = await asyncio.wait_for(reader.readline(), 10)
        finally:
            streaming.cancel()
    finally:
        writer.close()
    return int(line.split()[1]), sent


@async_test
async def test_large_bodies_are_refused_before_they_are_read(tmp_path):
    async with team_service(tmp_path) as (_, _, _, running, api):
        ann, _ = await api.sign_in("ann@example.org")
        room = await api.ok("POST", "/rooms", {"name": "Team"}, ann)
        for method, path in [("POST", "/api/auth/request"), ("POST", "/api/auth/verify"),
                             ("POST", "/api/rooms"), ("POST", "/api/join"),
                             ("PATCH", f"/api/rooms/{room['id']}")]:
            common = (f"{method} {path} HTTP/1.1\r\nHost: t\r\nX-Orvix: 1\r\n"
                      f"Authorization: Bearer {ann}\r\n"
                      "Content-Type: application/json\r\n")
            # 8 MiB announced, nothing sent: the answer comes without waiting for it.
            status, _ = await status_of(running.url,
                                        common + "Content-Length: 8388608\r\n\r\n")
            assert status == 413, path
            # Streamed without a length: refused once past the limit, not at the end.
            status, sent = await status_of(
                running.url, common + "Transfer-Encoding: chunked\r\n\r\n", chunks=512)
            assert status == 413 and sent < 512, (path, sent)
            size = 400_000 if method == "PATCH" else 20_000
            status, refused = await api.call(method, path[4:], {"name": "x" * size}, ann)
            assert (status, refused["error"]) == (413, "The request is too large."), path

        # The icon is the one thing that takes more.
        icon = "data:image/png;base64," + base64.b64encode(
            b"\x89PNG\r\n\x1a\n" + bytes(100_000)).decode()
        await api.ok("PATCH", f"/rooms/{room['id']}", {"icon": icon}, ann)


@async_test
async def test_a_request_waiting_on_the_database_holds_nobody_else(tmp_path):
    database = tmp_path / "orvix.db"
    async with team_service(tmp_path) as (_, _, _, _, api):
        ann, _ = await api.sign_in("ann@example.org")
        # Another process takes the database's write lock and keeps it.
        other = sqlite3.connect(database, isolation_level=None)
        other.execute("BEGIN IMMEDIATE")
        try:
            waiting = asyncio.ensure_future(api.call("GET", "/rooms", token=ann))
            await asyncio.sleep(0.2)
            assert not waiting.done()
            # Meanwhile the service answers what needs no database.
            assert (await api.call("GET", "/auth/sign-up"))[0] == 200
            assert not waiting.done()
        finally:
            other.execute("ROLLBACK")
            other.close()
        assert (await asyncio.wait_for(waiting, 10))[0] == 200
