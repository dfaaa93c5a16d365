"""Load: a room filled by one burst of joins, with some of the newcomers publishing at once."""

from __future__ import annotations

import asyncio
import time

from devserver.media.server import MediaServer
from devserver.tests.conftest import async_test, serve
from devserver.tests.rtc_client import Participant, wait_for
from devserver.tests.test_media_server import alice_and_bob, settings, token

PEOPLE = 12
PUBLISHING = 4
SEEN_WITHIN = 20.0
JOINING, ACTIVE, DISCONNECTED = 0, 2, 3


@async_test
async def test_a_burst_of_twelve_joins_sees_everyone_within_twenty_seconds(pb):
    server = MediaServer(settings())
    async with serve(server.app()) as url:
        names = [f"p{i:02d}" for i in range(PEOPLE)]
        # The last one's media never connects: it is seen all the same, as joining.
        people = [Participant(pb, url, token(name), trickle=True, answers=name != names[-1])
                  for name in names]
        try:
            start = time.monotonic()
            await asyncio.gather(*(p.connect() for p in people))
            await asyncio.gather(*(p.publish_audio(f"{p.token[-8:]}-mic")
                                   for p in people[:PUBLISHING]))

            def everyone_seen():
                return all(p.seen(other) is not None and
                           p.seen(other).state == (ACTIVE if other != names[-1] else JOINING)
                           for p, me in zip(people, names) for other in names if other != me)
            await wait_for(everyone_seen, timeout=SEEN_WITHIN - (time.monotonic() - start),
                           what="every participant sees every other")
        finally:
            await asyncio.gather(*(p.close() for p in people), return_exceptions=True)


@async_test
async def test_a_failed_subscriber_connection_sends_the_client_to_join_afresh(pb):
    server = MediaServer(settings())
    async with alice_and_bob(pb, server, connect=True) as (alice, bob):
        # Bob is active once the server's side of his subscriber connection is connected;
        # failed any earlier, the connection's own move to "connected" would undo the fault.
        await wait_for(lambda: alice.seen("bob", ACTIVE), what="alice sees bob active")
        # The server's side of bob's subscriber connection fails (as a loaded server's ICE
        # can while bob's side still looks connected).
        pc = server.registry.room("r1").participants["bob"].session.subscriber
        pc._RTCPeerConnection__connectionState = "failed"
        pc.emit("connectionstatechange")
        leave = await wait_for(lambda: bob.leave, what="bob is told")
        assert (leave.action, leave.reason) == (pb.LeaveRequest.RECONNECT, pb.MEDIA_FAILURE)
        gone = await wait_for(lambda: alice.seen("bob", DISCONNECTED), what="bob leaves")
        assert gone.disconnect_reason == pb.MEDIA_FAILURE
