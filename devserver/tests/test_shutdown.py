"""SIGINT and SIGTERM end the development server within 2 s, whatever its clients hold open."""

from __future__ import annotations

import asyncio
import signal
import sys
import time

import aiohttp
import pytest

from orvix_service import tokens
from devserver.tests.conftest import async_test
from devserver.tests.test_log_output import _lines_until

STOP_LIMIT = 2.0


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
@async_test
async def test_a_signal_ends_the_server_while_clients_hold_connections(pb, tmp_path, signum):
    server = await asyncio.create_subprocess_exec(
        sys.executable, "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
        "--control-port", "0", "--state-dir", str(tmp_path), "--api-key", "devkey",
        "--api-secret", "s3cret", "--join-delay", "30",
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.DEVNULL)
    held = []
    http = aiohttp.ClientSession()
    try:
        media = await _lines_until(server.stdout, "devserver: media server on ")
        service = (await _lines_until(server.stdout, "devserver: service on ")).split()[0]
        # A client whose join the server holds (as a distant one does), and who stops reading:
        # it never answers the server's closing frame.
        bob = tokens.mint_token("devkey", "s3cret", "bob", "r1")
        held.append(await http.ws_connect(f"{media}/rtc?access_token={bob}", autoclose=False))
        host, port = service.removeprefix("http://").rsplit(":", 1)
        # A request whose header never ends, and a keep-alive connection left idle.
        reader, writer = await asyncio.open_connection(host, int(port))
        writer.write(b"GET /api/health HTTP/1.1\r\nHost: x\r\n")
        held.append(writer)
        reader, writer = await asyncio.open_connection(host, int(port))
        writer.write(b"GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n")
        await reader.readuntil(b"\r\n\r\n")
        held.append(writer)
        await writer.drain()

        started = time.monotonic()
        server.send_signal(signum)
        code = await asyncio.wait_for(server.wait(), 10)
        took = time.monotonic() - started
        assert code == 0 and took < STOP_LIMIT, (code, took)
    finally:
        if server.returncode is None:
            server.kill()
            await server.wait()
        for connection in held:
            if isinstance(connection, asyncio.StreamWriter):
                connection.close()
        await http.close()
