"""The bench's aiortc participants: the listener on the server's host, and the impaired aiortc
person it is compared with.

    python3 participants.py listen ADDRESS MEDIA_URL TOKEN OUT
    python3 participants.py speak ADDRESS MEDIA_URL TOKEN

Both gather only ADDRESS (their namespace's). Commands come on standard input, one a line; each
is answered with one line on standard output, which begins "bench: ".

listen: joins, takes every track, keeps each audio chunk (arrival time, samples) and each video
frame's arrival, size and (one in ten) brightness per publisher identity; "dump" writes them to OUT (a pickle) and
answers "dumped"; "state IDENTITY" answers "state CONNECTED|GONE MIC_MUTED CAMERA_MUTED" from
the room's records.

speak: joins, publishes the bench's signal as its microphone and a 640x480 camera; "camera off"
or "camera on" mutes or unmutes the camera; "quit" leaves.
"""

from __future__ import annotations

import asyncio
import fractions
import os
import pickle
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, HERE)

import av  # noqa: E402
import numpy  # noqa: E402
from aiortc.mediastreams import AudioStreamTrack, MediaStreamError, VideoStreamTrack  # noqa: E402

from devserver import loopback, signal_proto  # noqa: E402
from devserver.tests.rtc_client import Participant, wait_for  # noqa: E402
import measure  # noqa: E402

RUN_LIMIT = 600  # seconds a participant lives at most


class SignalTrack(AudioStreamTrack):
    """The bench's signal in 20 ms frames at 48 kHz, paced by the wall clock."""

    def __init__(self, track_id: str):
        super().__init__()
        self._id = track_id
        self._next = None
        self._pts = 0

    async def recv(self):
        now = time.time()
        self._next = now if self._next is None else self._next + 0.020
        if self._next > now:
            await asyncio.sleep(self._next - now)
        elif now - self._next > 0.2:
            self._next = now  # late by more than a few frames: start afresh
        samples = measure.signal_frame(self._next, measure.FRAME)
        frame = av.AudioFrame.from_ndarray(samples.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate = measure.RATE
        frame.pts = self._pts
        frame.time_base = fractions.Fraction(1, measure.RATE)
        self._pts += measure.FRAME
        return frame


class Camera(VideoStreamTrack):
    """A synthetic 640x480 camera at 30 frames a second with a moving picture."""

    def __init__(self, track_id: str):
        super().__init__()
        self._id = track_id
        self._n = 0

    async def recv(self):
        pts, time_base = await self.next_timestamp()
        self._n += 1
        y = numpy.add.outer(numpy.arange(480), numpy.arange(640) + self._n * 4) % 256
        picture = numpy.stack([y, (y * 3) % 256, (255 - y)], axis=2).astype(numpy.uint8)
        frame = av.VideoFrame.from_ndarray(picture, format="bgr24")
        frame.pts, frame.time_base = pts, time_base
        return frame


class Listener(Participant):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.audio = {}  # track sid -> [measure.Chunk]
        self.video = {}  # track sid -> [(time, width, height)]

    def _on_track(self, track) -> None:
        async def listen():
            chunks = self.audio.setdefault(track.id, [])
            try:
                while True:
                    frame = await track.recv()
                    at = time.time()
                    samples = frame.to_ndarray().reshape(-1)
                    channels = len(frame.layout.channels)
                    chunks.append(measure.Chunk(at, samples[::channels].astype(numpy.int16)))
            except MediaStreamError:
                pass

        async def watch():
            frames = self.video.setdefault(track.id, [])
            try:
                while True:
                    frame = await track.recv()
                    # Every tenth frame's mean brightness: a camera turned off sends nothing,
                    # or black frames.
                    luma = None
                    if len(frames) % 10 == 0:
                        luma = float(frame.to_ndarray(format="gray")[::8, ::8].mean())
                    frames.append((time.time(), frame.width, frame.height, luma))
            except MediaStreamError:
                pass
        self._tasks.append(asyncio.ensure_future(listen() if track.kind == "audio" else watch()))

    def by_identity(self) -> dict:
        """Per publisher identity: its audio chunks and video frames."""
        out = {}
        for p in self.participants.values():
            mine = out.setdefault(p.identity, {"audio": [], "video": []})
            for t in p.tracks:
                mine["audio"] += self.audio.get(t.sid, [])
                mine["video"] += self.video.get(t.sid, [])
        return out


async def _keep_alive(me: Participant) -> None:
    """Pings the server as a client does, so that it keeps the socket."""
    while True:
        await asyncio.sleep(5)
        try:
            await me.send(ping_req=me.pb.Ping(timestamp=int(time.time() * 1000)))
        except (ConnectionError, RuntimeError):
            pass


async def _lines():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while line := await reader.readline():
        yield line.decode().strip()


def _say(text: str) -> None:
    print("bench: " + text, flush=True)


async def listen(pb, url: str, token: str, out: str) -> None:
    me = Listener(pb, url, token)
    try:
        await me.connect()
        await me.negotiate_publisher()
        me._tasks.append(asyncio.ensure_future(_keep_alive(me)))
        _say("ready")
        async for line in _lines():
            if line == "dump":
                with open(out, "wb") as f:
                    pickle.dump(me.by_identity(), f)
                _say("dumped")
            elif line.startswith("state "):
                p = me.participants.get(line.split(" ", 1)[1])
                if p is None:
                    _say("state GONE - -")
                    continue
                gone = p.state == pb.ParticipantInfo.DISCONNECTED
                muted = {t.type: t.muted for t in p.tracks}
                _say(f"state {'GONE' if gone else 'CONNECTED'} "
                     f"{muted.get(pb.AUDIO, '-')} {muted.get(pb.VIDEO, '-')}")
            elif line == "quit":
                break
    finally:
        await me.close()


async def speak(pb, url: str, token: str) -> None:
    me = Participant(pb, url, token)
    try:
        await me.connect()
        await me.negotiate_publisher()
        for cid, kind in (("mic", pb.AUDIO), ("camera", pb.VIDEO)):
            source = pb.MICROPHONE if kind == pb.AUDIO else pb.CAMERA
            await me.send(add_track=pb.AddTrackRequest(cid=cid, name=cid, type=kind,
                                                       source=source, width=640, height=480))
            await wait_for(lambda: me.published.get(cid), what="track_published")
        me.publisher.addTransceiver(SignalTrack("mic"), direction="sendonly")
        camera = me.publisher.addTransceiver(Camera("camera"), direction="sendonly")
        await me.negotiate_publisher()
        me._tasks.append(asyncio.ensure_future(_keep_alive(me)))
        _say("ready")
        async for line in _lines():
            if line in ("camera off", "camera on"):
                off = line == "camera off"
                camera.sender.replaceTrack(None if off else Camera("camera"))
                await me.send(mute=pb.MuteTrackRequest(sid=me.published["camera"].sid,
                                                       muted=off))
                _say("done")
            elif line == "quit":
                break
    finally:
        await me.close()


async def main(argv) -> None:
    role, address, url, token = argv[:4]
    loopback.gather_on(address)
    pb = signal_proto.load()
    if role == "listen":
        await listen(pb, url, token, argv[4])
    else:
        await speak(pb, url, token)


if __name__ == "__main__":
    asyncio.run(asyncio.wait_for(main(sys.argv[1:]), RUN_LIMIT))
