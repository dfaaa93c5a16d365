"""The independent participant the join benchmark compares the room client with: aiortc.

Run by the benchmark from the source tree:
`/usr/bin/python3 <this file> <media url> <observer token>`. An observer joins the room with the
token, and once its subscriber connection is up the script prints "ready". Then it takes commands
on standard input, one a line:

  join <identity> <token>
                 a participant joins with the token, offers its publisher connection as soon as
                 the server has answered the join, and sends one reliable data packet (topic
                 "first", the identity as payload) the moment its channel opens; prints
                 "ms <milliseconds>" from the start of the join until the observer has the packet
  leave          the participant leaves; prints "left"

Everything waits on events, never on a polling timer, so that the figure is aiortc's own.
"""

from __future__ import annotations

import asyncio
import os
import time
import sys
import urllib.parse

sys.path.insert(0, os.getcwd())

import aiohttp  # noqa: E402
from aiortc import RTCSessionDescription  # noqa: E402

from devserver import signal_proto  # noqa: E402
from devserver.loopback import peer_connection  # noqa: E402

PUBLISHER, SUBSCRIBER = 0, 1


class Participant:
    def __init__(self, pb, session: aiohttp.ClientSession, url: str):
        self.pb = pb
        self.session = session
        self.url = url
        self.ws = None
        self.publisher = peer_connection()
        self.subscriber = peer_connection()
        self.reliable = self.publisher.createDataChannel("_reliable")
        self.publisher.createDataChannel("_lossy", ordered=False, maxRetransmits=0)
        loop = asyncio.get_running_loop()
        self.joined = loop.create_future()
        self.answered = loop.create_future()
        self.opened = loop.create_future()
        self.reliable.on("open", lambda: self.opened.done() or self.opened.set_result(None))
        self.reader = None
        self.subscriber_channels = 0
        self.ready = loop.create_future()
        self.received = {}  # payload -> future set when the packet arrives
        self.subscriber.on("datachannel", self._on_channel)

    async def observe(self, token: str) -> None:
        """Joins without publishing and waits until the server's channels are open to it."""
        await self._connect(token)
        await self.ready

    def _on_channel(self, channel) -> None:
        self.subscriber_channels += 1
        if self.subscriber_channels == 2 and not self.ready.done():
            self.ready.set_result(None)
        channel.on("message", self._on_message)

    def _on_message(self, raw) -> None:
        packet = self.pb.DataPacket.FromString(raw)
        waiter = self.received.get(packet.user.payload)
        if waiter is not None and not waiter.done():
            waiter.set_result(time.monotonic())

    async def _connect(self, token: str) -> None:
        query = urllib.parse.urlencode({"access_token": token, "auto_subscribe": "1",
                                        "adaptive_stream": "0", "sdk": "python",
                                        "version": "0", "protocol": "15"})
        self.ws = await self.session.ws_connect(f"{self.url}/rtc?{query}")
        self.reader = asyncio.ensure_future(self._read())
        await self.joined

    async def join(self, identity: str, token: str) -> None:
        await self._connect(token)
        await self.publisher.setLocalDescription(await self.publisher.createOffer())
        await self._send(offer=self.pb.SessionDescription(
            type="offer", sdp=self.publisher.localDescription.sdp, id=1))
        answer = await self.answered
        await self.publisher.setRemoteDescription(
            RTCSessionDescription(sdp=answer.sdp, type="answer"))
        await self.opened
        user = self.pb.UserPacket(payload=identity.encode(), topic="first")
        self.reliable.send(self.pb.DataPacket(kind=0, user=user).SerializeToString())

    async def leave(self) -> None:
        if self.ws is not None and not self.ws.closed:
            await self._send(leave=self.pb.LeaveRequest(reason=self.pb.CLIENT_INITIATED))
            await self.ws.close()
        if self.reader is not None:
            self.reader.cancel()
        await self.publisher.close()
        await self.subscriber.close()

    async def _send(self, **fields) -> None:
        await self.ws.send_bytes(self.pb.SignalRequest(**fields).SerializeToString())

    async def _read(self) -> None:
        async for message in self.ws:
            if message.type != aiohttp.WSMsgType.BINARY:
                break
            response = self.pb.SignalResponse.FromString(message.data)
            kind = response.WhichOneof("message")
            if kind == "join" and not self.joined.done():
                self.joined.set_result(None)
            elif kind == "answer" and not self.answered.done():
                self.answered.set_result(response.answer)
            elif kind == "offer":
                await self._answer(response.offer)

    async def _answer(self, offer) -> None:
        await self.subscriber.setRemoteDescription(
            RTCSessionDescription(sdp=offer.sdp, type="offer"))
        await self.subscriber.setLocalDescription(await self.subscriber.createAnswer())
        await self._send(answer=self.pb.SessionDescription(
            type="answer", sdp=self.subscriber.localDescription.sdp, id=offer.id))


async def main(url: str, observer_token: str) -> None:
    pb = signal_proto.load()
    loop = asyncio.get_running_loop()
    commands = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(commands), sys.stdin)
    async with aiohttp.ClientSession() as session:
        observer = Participant(pb, session, url)
        await observer.observe(observer_token)
        print("ready", flush=True)
        participant = None
        while line := (await commands.readline()).decode().split():
            if line[0] == "join" and len(line) == 3:
                arrived = loop.create_future()
                observer.received[line[1].encode()] = arrived
                start = time.monotonic()
                participant = Participant(pb, session, url)
                await participant.join(line[1], line[2])
                elapsed = await asyncio.wait_for(arrived, 10) - start
                print(f"ms {elapsed * 1e3:.3f}", flush=True)
            elif line[0] == "leave" and participant is not None:
                await participant.leave()
                participant = None
                print("left", flush=True)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
