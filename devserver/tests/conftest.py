"""Shared fixtures: a media server on a free loopback port, run inside one asyncio loop per test."""

from __future__ import annotations

import asyncio
import contextlib
import functools

import pytest
from aiohttp import web

from devserver import signal_proto

TEST_TIMEOUT = 30


def async_test(fn):
    """Runs an `async def` test in a fresh event loop, bounded by TEST_TIMEOUT."""
    @functools.wraps(fn)
    def wrapper(*args, **kwargs):
        asyncio.run(asyncio.wait_for(fn(*args, **kwargs), TEST_TIMEOUT))
    return wrapper


def needs_schema():
    try:
        signal_proto.schema_path().stat()
    except (RuntimeError, OSError) as e:
        pytest.skip(f"signalling schema not available: {e}")


@pytest.fixture
def pb():
    needs_schema()
    return signal_proto.load()


@contextlib.asynccontextmanager
async def serve(app: web.Application):
    """Serves `app` on 127.0.0.1 at a free port; yields the base URL ("http://127.0.0.1:N")."""
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    try:
        yield f"http://127.0.0.1:{port}"
    finally:
        await runner.cleanup()
