"""The independent pair the connect benchmark compares the bridge with: two aiortc peers.

Run by the benchmark from the source tree (`/usr/bin/python3 <this file>`). It prints "ready",
then for each "connect" line on standard input connects two peers on loopback (offer, answer,
ICE, DTLS, SCTP) until a "_reliable" channel is open on both sides, closes them, and prints
"ms <milliseconds>" for the connect alone. aiortc gathers before it answers and puts the
candidates in the descriptions, so nothing trickles.

aioice paces its connectivity checks with a 20 ms sleep after each periodic step, even when the
only pair's check is already running; with one candidate pair on loopback that sleep is most of
aiortc's connect time and says nothing about the handshake. This process removes that one sleep
(its 0.02 s pacing step, in aioice's ICE module only) and says so on its "ready" line.
"""

from __future__ import annotations

import asyncio
import os
import sys
import time

sys.path.insert(0, os.getcwd())

import aioice.ice  # noqa: E402

from devserver.loopback import peer_connection  # noqa: E402

ICE_PACING_S = 0.02


class _UnpacedAsyncio:
    """asyncio as aioice's ICE module sees it, with the pacing sleep between checks made a yield."""

    def __getattr__(self, name):
        return getattr(asyncio, name)

    @staticmethod
    async def sleep(delay, result=None):
        return await asyncio.sleep(0 if delay == ICE_PACING_S else delay, result)


aioice.ice.asyncio = _UnpacedAsyncio()


async def connect_once() -> float:
    loop = asyncio.get_running_loop()
    # Timed from before the peers are made, as the bridge's connect is: making a peer (its
    # certificate among it) is part of connecting.
    start = time.monotonic()
    a, b = peer_connection(), peer_connection()
    opened_a, opened_b = loop.create_future(), loop.create_future()
    channel = a.createDataChannel("_reliable")
    channel.on("open", lambda: opened_a.done() or opened_a.set_result(None))

    @b.on("datachannel")
    def on_channel(remote):
        if remote.readyState == "open":
            opened_b.done() or opened_b.set_result(None)
        remote.on("open", lambda: opened_b.done() or opened_b.set_result(None))

    await a.setLocalDescription(await a.createOffer())
    await b.setRemoteDescription(a.localDescription)
    await b.setLocalDescription(await b.createAnswer())
    await a.setRemoteDescription(b.localDescription)
    await asyncio.gather(opened_a, opened_b)
    elapsed = time.monotonic() - start
    await a.close()
    await b.close()
    return elapsed


async def main() -> None:
    loop = asyncio.get_running_loop()
    commands = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(commands), sys.stdin)
    print("ready: aioice ICE pacing sleep (20 ms) removed", flush=True)
    while line := (await commands.readline()).decode().strip():
        if line == "connect":
            print(f"ms {await connect_once() * 1e3:.3f}", flush=True)


if __name__ == "__main__":
    asyncio.run(main())
