"""The service's connections, bounded: how long a client may take to send a request's headers,
how long a kept-alive connection may sit idle, and how many connections one client address may
hold open at once. Accept errors (out of file descriptors) are logged once per interval.

`GuardedSite` is an aiohttp TCP site whose every connection passes a `Guard`; the guard's
middleware marks when a request is being handled, so that only the time between requests is
bounded, never a request that waits on the media server or the mail.
"""

from __future__ import annotations

import asyncio
import errno
import logging
import time

from aiohttp import web

log = logging.getLogger("orvix_service")

# How often the guard looks at its connections, and at most how often accept errors are logged.
TICK = 0.5
ACCEPT_LOG_INTERVAL = 10.0
_ACCEPT_ERRNOS = (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM)


class _Connection:
    __slots__ = ("address", "transport", "deadline", "busy")

    def __init__(self, address: str, transport, deadline: float):
        self.address, self.transport, self.deadline, self.busy = address, transport, deadline, 0


class Guard:
    def __init__(self, header_timeout: float, idle_timeout: float, per_address: int,
                 exempt=lambda address: False):
        """`exempt(address)`: addresses not capped (the reverse proxies in front)."""
        self.header_timeout = header_timeout
        self.idle_timeout = idle_timeout
        self.per_address = per_address
        self.exempt = exempt
        self.open: dict[object, _Connection] = {}  # transport -> its connection
        self.per: dict[str, int] = {}
        self.refused = 0
        self._timer: asyncio.TimerHandle | None = None

    # ---- connections -------------------------------------------------------------------------

    def admit(self, transport) -> bool:
        peer = transport.get_extra_info("peername")
        address = peer[0] if isinstance(peer, tuple) and peer else ""
        if self.per.get(address, 0) >= self.per_address and not self.exempt(address):
            self.refused += 1
            return False
        self.per[address] = self.per.get(address, 0) + 1
        self.open[transport] = _Connection(address, transport,
                                           time.monotonic() + self.header_timeout)
        if self._timer is None:
            self._timer = asyncio.get_running_loop().call_later(TICK, self._tick)
        return True

    def release(self, transport) -> None:
        connection = self.open.pop(transport, None)
        if connection is None:
            return
        left = self.per[connection.address] - 1
        if left:
            self.per[connection.address] = left
        else:
            del self.per[connection.address]

    def _tick(self) -> None:
        self._timer = None
        now = time.monotonic()
        for connection in [c for c in self.open.values() if not c.busy and c.deadline <= now]:
            connection.transport.close()
            self.release(connection.transport)
        if self.open:
            self._timer = asyncio.get_running_loop().call_later(TICK, self._tick)

    def stop(self) -> None:
        if self._timer is not None:
            self._timer.cancel()
            self._timer = None

    # ---- requests ----------------------------------------------------------------------------

    @web.middleware
    async def middleware(self, request: web.Request, handler):
        connection = self.open.get(request.transport)
        if connection is None:
            return await handler(request)
        connection.busy += 1
        try:
            return await handler(request)
        finally:
            connection.busy -= 1
            # The next request on this connection has the idle time to arrive whole.
            connection.deadline = time.monotonic() + self.idle_timeout

    def factory(self, make_handler):
        guard = self

        class Guarded(asyncio.Protocol):
            def __init__(self):
                self.inner = None

            def connection_made(self, transport):
                if not guard.admit(transport):
                    transport.abort()
                    return
                self.transport = transport
                self.inner = make_handler()
                self.inner.connection_made(transport)

            def data_received(self, data):
                if self.inner is not None:
                    self.inner.data_received(data)

            def eof_received(self):
                return self.inner.eof_received() if self.inner is not None else None

            def connection_lost(self, exc):
                if self.inner is not None:
                    guard.release(self.transport)
                    self.inner.connection_lost(exc)

            def pause_writing(self):
                if self.inner is not None:
                    self.inner.pause_writing()

            def resume_writing(self):
                if self.inner is not None:
                    self.inner.resume_writing()

        return Guarded


class GuardedSite(web.TCPSite):
    def __init__(self, runner: web.AppRunner, guard: Guard, *args, **kwargs):
        super().__init__(runner, *args, **kwargs)
        self.guard = guard

    async def start(self) -> None:
        await web.BaseSite.start(self)
        loop = asyncio.get_running_loop()
        self._server = await loop.create_server(
            self.guard.factory(self._runner.server), self._host, self._port,
            ssl=self._ssl_context, backlog=self._backlog, reuse_address=self._reuse_address,
            reuse_port=self._reuse_port)

    async def stop(self) -> None:
        self.guard.stop()
        await super().stop()


class AcceptErrorLog:
    """The loop's exception handler: an accept that failed for want of descriptors is one
    warning per interval, with how many there were, instead of a traceback each."""

    def __init__(self, loop: asyncio.AbstractEventLoop):
        self.loop = loop
        self.previous = loop.get_exception_handler()
        self.last = 0.0
        self.missed = 0

    def __call__(self, loop, context: dict) -> None:
        exception = context.get("exception")
        # asyncio retries accepting a second after running out, also once the site has
        # closed its socket meanwhile: that retry's fault is the same story.
        retry = "_start_serving" in repr(context.get("handle"))
        if isinstance(exception, OSError) and exception.errno in _ACCEPT_ERRNOS or retry:
            if retry and not isinstance(exception, OSError):
                return
            now = time.monotonic()
            self.missed += 1
            if now - self.last >= ACCEPT_LOG_INTERVAL:
                log.warning("cannot accept connections: %s (%d times since the last warning)",
                            exception.strerror or type(exception).__name__, self.missed)
                self.last, self.missed = now, 0
            return
        if self.previous is not None:
            self.previous(loop, context)
        else:
            loop.default_exception_handler(context)

    def install(self) -> None:
        self.loop.set_exception_handler(self)

    def remove(self) -> None:
        self.loop.set_exception_handler(self.previous)
