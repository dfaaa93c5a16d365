"""Connections are bounded: a client that never finishes its headers, or sits idle after a
request, is closed; one client address holds only so many connections; and running out of
file descriptors is a warning now and then, not a traceback per failed accept."""

from __future__ import annotations

import asyncio
import os
import re
import resource
import sys
import time
import urllib.parse

from orvix_service.tests.conftest import (API_SECRET, async_test, mail_sink, media_server, service,
                                          service_config, team_service)

HEALTH = b"GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"


async def connect(url: str, source: str = "127.0.0.1"):
    parts = urllib.parse.urlsplit(url)
    return await asyncio.open_connection(parts.hostname, parts.port, local_addr=(source, 0))


async def closed_within(reader: asyncio.StreamReader, seconds: float) -> bool:
    """Whether the service closes the connection within `seconds` (reading what it sends)."""
    deadline = time.monotonic() + seconds
    try:
        while time.monotonic() < deadline:
            if not await asyncio.wait_for(reader.read(65536), deadline - time.monotonic()):
                return True
    except (asyncio.TimeoutError, ConnectionError):
        return isinstance(sys.exc_info()[1], ConnectionError)
    return False


async def healthy(url: str, source: str = "127.0.0.1") -> bool:
    reader, writer = await connect(url, source)
    try:
        writer.write(HEALTH)
        line = await asyncio.wait_for(reader.readline(), 5)
        return line.startswith(b"HTTP/1.1 200")
    finally:
        writer.close()


@async_test
async def test_headers_that_never_end_and_idle_connections_are_closed(tmp_path):
    limits = "[limits]\nheader_timeout = 1\nidle_timeout = 1\n"
    with mail_sink() as sink:
        async with media_server() as media:
            async with service(service_config(tmp_path / "orvix.db", media.url, sink.port,
                                              limits)) as running:
                silent, _ = await connect(running.url)
                trickle_reader, trickle = await connect(running.url)
                kept_reader, kept = await connect(running.url)
                kept.write(HEALTH)
                await asyncio.wait_for(kept_reader.readline(), 5)

                async def drip():  # a header byte every 0.2 s, as long as it is let
                    for byte in b"GET /api/health HTTP/1.1\r\nX-Slow: " + b"x" * 100:
                        trickle.write(bytes([byte]))
                        await asyncio.sleep(0.2)
                dripping = asyncio.ensure_future(drip())
                try:
                    results = await asyncio.gather(closed_within(silent, 4),
                                                   closed_within(trickle_reader, 4),
                                                   closed_within(kept_reader, 4))
                finally:
                    dripping.cancel()
                assert results == [True, True, True]
                # A request that is handled is not cut by those limits.
                assert await healthy(running.url)


@async_test
async def test_one_address_holds_only_so_many_connections(tmp_path):
    limits = "[limits]\nconnections_per_address = 4\n"
    async with team_service(tmp_path, limits) as (_, _, _, running, _):
        held = [await connect(running.url) for _ in range(4)]
        over, _ = await connect(running.url)
        assert await closed_within(over, 2)
        # Another client is not held up by that one.
        assert await healthy(running.url, source="127.0.0.2")
        held.pop()[1].close()
        for _ in range(50):  # the service sees the close in its own time
            try:
                if await healthy(running.url):
                    break
            except ConnectionError:
                pass
            await asyncio.sleep(0.05)
        else:
            raise AssertionError("a freed place was not given again")
        for _, writer in held:
            writer.close()


@async_test
async def test_out_of_descriptors_is_one_warning_per_interval_and_then_service(tmp_path):
    with mail_sink() as sink:
        async with media_server() as media:
            service_config(tmp_path / "orvix.db", media.url, sink.port,
                           "[limits]\nheader_timeout = 2\n")
            root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

            def few_descriptors():
                resource.setrlimit(resource.RLIMIT_NOFILE, (48, 48))

            child = await asyncio.create_subprocess_exec(
                sys.executable, "-m", "orvix_service", "--config",
                str(tmp_path / "config.toml"), cwd=root, preexec_fn=few_descriptors,
                env=dict(os.environ, ORVIX_MEDIA_API_SECRET=API_SECRET),
                stderr=asyncio.subprocess.PIPE)
            held = []
            try:
                line = await asyncio.wait_for(child.stderr.readline(), 10)
                url = re.search(rb"listening on (\S+)", line).group(1).decode()
                for _ in range(80):
                    try:
                        held.append(await connect(url))
                    except OSError:
                        break
                await asyncio.sleep(1)
                for _ in range(50):  # the idle ones are closed after the header timeout
                    try:
                        if await healthy(url):
                            break
                    except (ConnectionError, asyncio.TimeoutError):
                        pass
                    await asyncio.sleep(0.1)
                else:
                    raise AssertionError("the service did not answer again")
            finally:
                for _, writer in held:
                    writer.close()
                child.terminate()
                log = (await asyncio.wait_for(child.stderr.read(), 10)).decode()
                await child.wait()
            assert "Traceback" not in log
            assert 1 <= log.count("cannot accept connections") <= 2, log
