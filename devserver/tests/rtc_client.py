"""A scripted participant for tests: an aiortc client of the media server's protocol."""

from __future__ import annotations

import asyncio
import contextlib
import fractions
import json
import math
import urllib.parse

import aiohttp
import numpy
from aiortc import RTCSessionDescription
from aiortc.mediastreams import AudioStreamTrack, VideoStreamTrack
from aiortc.mediastreams import MediaStreamError

from devserver.loopback import peer_connection


async def wait_for(predicate, timeout: float = 10.0, what: str = "condition"):
    """Polls `predicate` until it returns something true; fails the test after `timeout`."""
    loop = asyncio.get_running_loop()
    end = loop.time() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if loop.time() > end:
            raise AssertionError(f"timed out waiting for {what}")
        await asyncio.sleep(0.02)


@contextlib.asynccontextmanager
async def closing(*participants):
    """Closes each of `participants`, in order, however the block ends."""
    try:
        yield
    finally:
        for participant in participants:
            await participant.close()


class ToneTrack(AudioStreamTrack):
    """A 440 Hz tone, paced in real time like a microphone."""

    def __init__(self, track_id: str):
        super().__init__()
        self._id = track_id
        self._phase = 0

    async def recv(self):
        frame = await super().recv()  # paced silence at 8 kHz mono
        n = frame.samples
        t = numpy.arange(self._phase, self._phase + n)
        self._phase += n
        tone = (8000 * numpy.sin(2 * math.pi * 440 * t / frame.sample_rate)).astype(numpy.int16)
        frame.planes[0].update(tone.tobytes())
        frame.time_base = fractions.Fraction(1, frame.sample_rate)
        return frame


class SmallCamera(VideoStreamTrack):
    """A synthetic 320x240 camera (aiortc's default picture is larger and slower to encode)."""

    async def recv(self):
        import av
        pts, time_base = await self.next_timestamp()
        picture = numpy.full((240, 320, 3), 90, numpy.uint8)
        frame = av.VideoFrame.from_ndarray(picture, format="bgr24")
        frame.pts, frame.time_base = pts, time_base
        return frame


class Participant:
    def __init__(self, pb, base_url: str, token: str, trickle: bool = False,
                 answers: bool = True):
        """With `trickle`, candidates leave the SDP and go as `trickle` messages, as a
        libwebrtc client sends them; without `answers`, subscriber offers are left unanswered
        (a client whose media never connects)."""
        self.pb = pb
        self.trickle = trickle
        self.answers = answers
        self.held_offers = []  # subscriber offers not answered yet
        self.base_url = base_url.replace("http://", "ws://")
        self.token = token
        self.join = None
        self.reconnect = None
        self.leave = None
        self.participants = {}  # identity -> latest ParticipantInfo
        self.responses = []  # RequestResponse
        self.pongs = []  # Pong
        self.data = []  # DataPacket received
        self.audio_peaks = {}  # remote track id -> loudest sample seen
        self.video_frames = {}  # remote track id -> frames received
        self.published = {}  # cid -> TrackInfo
        self.offers = 0  # subscriber offers answered
        self.cameras = {}  # cid -> transceiver
        self.subscriber = peer_connection()
        self.publisher = peer_connection()
        self.channels = {
            "_reliable": self.publisher.createDataChannel("_reliable"),
            "_lossy": self.publisher.createDataChannel("_lossy", ordered=False, maxRetransmits=0),
        }
        self._answer = None
        self._session = None
        self.ws = None
        self._reader = None
        self._sub_channels = 0
        self._tasks = []
        self.subscriber.on("datachannel", self._on_channel)
        self.subscriber.on("track", self._on_track)

    # ---- connection ------------------------------------------------------------------------

    async def connect(self, **query) -> None:
        params = {"access_token": self.token, "auto_subscribe": "1", "adaptive_stream": "0",
                  "sdk": "python", "version": "0", "protocol": "15", **query}
        url = f"{self.base_url}/rtc?{urllib.parse.urlencode(params)}"
        self._session = self._session or aiohttp.ClientSession()
        self.ws = await self._session.ws_connect(url)
        self._reader = asyncio.ensure_future(self._read(self.ws))
        await wait_for(lambda: self.join or self.reconnect or self.leave, what="join")

    async def negotiate_publisher(self, wait_open: bool = True) -> None:
        """One publisher offer and its answer; then, unless told not to, waits for the data
        channel (the connection is up)."""
        self._answer = asyncio.get_running_loop().create_future()
        await self.publisher.setLocalDescription(await self.publisher.createOffer())
        await self._send_description("offer", self.publisher.localDescription.sdp, 0, 0)
        answer = await asyncio.wait_for(self._answer, 10)
        await self.publisher.setRemoteDescription(
            RTCSessionDescription(sdp=answer.sdp, type="answer"))
        if wait_open:
            await wait_for(lambda: self.channels["_reliable"].readyState == "open",
                           what="data channel")

    async def _answer_offer(self, offer) -> None:
        await self.subscriber.setRemoteDescription(
            RTCSessionDescription(sdp=offer.sdp, type="offer"))
        await self.subscriber.setLocalDescription(await self.subscriber.createAnswer())
        await self._send_description("answer", self.subscriber.localDescription.sdp, offer.id, 1)
        self.offers += 1

    async def answer_held(self) -> None:
        """Answers the subscriber offers held so far, and every later one at once."""
        self.answers = True
        while self.held_offers:
            await self._answer_offer(self.held_offers.pop(0))

    async def _send_description(self, kind: str, sdp: str, id_: int, target: int) -> None:
        candidates = []
        if self.trickle:
            sdp, candidates = split_candidates(sdp)
        await self.send(**{kind: self.pb.SessionDescription(type=kind, sdp=sdp, id=id_)})
        for line in candidates:
            await self.send(trickle=self.pb.TrickleRequest(candidateInit=candidate_init(line),
                                                           target=target))
        if candidates:  # end of candidates, which the server must take calmly
            await self.send(trickle=self.pb.TrickleRequest(
                candidateInit=candidate_init(""), target=target, final=True))

    async def send(self, **fields) -> None:
        await self.ws.send_bytes(self.pb.SignalRequest(**fields).SerializeToString())

    async def _read(self, ws) -> None:
        pb = self.pb
        async for msg in ws:
            if msg.type != aiohttp.WSMsgType.BINARY:
                break
            response = pb.SignalResponse.FromString(msg.data)
            kind = response.WhichOneof("message")
            if kind == "join":
                self.join = response.join
                for p in response.join.other_participants:
                    self.participants[p.identity] = p
            elif kind == "reconnect":
                self.reconnect = response.reconnect
            elif kind == "offer":
                if self.answers:
                    await self._answer_offer(response.offer)
                else:
                    self.held_offers.append(response.offer)
            elif kind == "answer":
                if self._answer and not self._answer.done():
                    self._answer.set_result(response.answer)
            elif kind == "update":
                for p in response.update.participants:
                    held = self.participants.get(p.identity)
                    if held is None or p.version >= held.version or p.sid != held.sid:
                        self.participants[p.identity] = p
            elif kind == "track_published":
                self.published[response.track_published.cid] = response.track_published.track
            elif kind == "pong_resp":
                self.pongs.append(response.pong_resp)
            elif kind == "request_response":
                self.responses.append(response.request_response)
            elif kind == "leave":
                self.leave = response.leave

    # ---- media and data --------------------------------------------------------------------

    def _on_channel(self, channel) -> None:
        self._sub_channels += 1
        channel.on("message", lambda raw: self.data.append(self.pb.DataPacket.FromString(raw)))

    def _on_track(self, track) -> None:
        async def listen():
            try:
                while True:
                    frame = await track.recv()
                    peak = int(numpy.abs(frame.to_ndarray()).max())
                    self.audio_peaks[track.id] = max(peak, self.audio_peaks.get(track.id, 0))
            except MediaStreamError:
                pass
        async def watch():
            try:
                while True:
                    await track.recv()
                    self.video_frames[track.id] = self.video_frames.get(track.id, 0) + 1
            except MediaStreamError:
                pass
        self._tasks.append(asyncio.ensure_future(listen() if track.kind == "audio" else watch()))

    async def publish_audio(self, cid: str = "mic-1") -> object:
        pb = self.pb
        await self.send(add_track=pb.AddTrackRequest(cid=cid, name="microphone", type=pb.AUDIO,
                                                     source=pb.MICROPHONE))
        info = await wait_for(lambda: self.published.get(cid), what="track_published")
        self.publisher.addTransceiver(ToneTrack(cid), direction="sendonly")
        await self.negotiate_publisher()
        return info

    async def publish_camera(self, cid: str = "camera-1") -> object:
        pb = self.pb
        await self.send(add_track=pb.AddTrackRequest(cid=cid, name="camera", type=pb.VIDEO,
                                                     source=pb.CAMERA, width=320, height=240))
        info = await wait_for(lambda: self.published.get(cid), what="track_published")
        camera = SmallCamera()
        camera._id = cid
        self.cameras[cid] = self.publisher.addTransceiver(camera, direction="sendonly")
        await self.negotiate_publisher()
        return info

    async def unpublish(self, cid: str) -> None:
        transceiver = self.cameras.pop(cid)
        transceiver.sender.replaceTrack(None)
        transceiver.direction = "inactive"
        await self.negotiate_publisher()

    def send_data(self, payload: bytes, topic: str, to: list[str] | None = None,
                  label: str = "_reliable") -> None:
        pb = self.pb
        user = pb.UserPacket(payload=payload, topic=topic, destination_identities=to or [])
        packet = pb.DataPacket(kind=0 if label == "_reliable" else 1,
                               destination_identities=to or [], user=user)
        self.channels[label].send(packet.SerializeToString())

    def sub_open(self) -> bool:
        """Whether the server's channels on the subscriber connection are open."""
        return self._sub_channels >= 2

    def seen(self, identity: str, state=None):
        p = self.participants.get(identity)
        return p if p is not None and (state is None or p.state == state) else None

    async def drop_socket(self) -> None:
        """Loses the signalling socket without a `leave` (the peers stay)."""
        await self.ws.close()
        await self._reader

    async def close(self, leave: bool = True) -> None:
        if leave and self.ws is not None and not self.ws.closed:
            await self.send(leave=self.pb.LeaveRequest(reason=self.pb.CLIENT_INITIATED))
        if self.ws is not None:
            await self.ws.close()
        for task in self._tasks:
            task.cancel()
        await self.subscriber.close()
        await self.publisher.close()
        if self._session:
            await self._session.close()


def candidate_init(candidate: str, mid: str = "0") -> str:
    return json.dumps({"candidate": candidate, "sdpMid": mid, "sdpMLineIndex": 0})


def split_candidates(sdp: str) -> tuple[str, list[str]]:
    """Takes the candidates out of an SDP; gives it back with those of the first m-section."""
    lines, first, section = [], [], -1
    for line in sdp.splitlines():
        if line.startswith("m="):
            section += 1
        if line.startswith("a=candidate:"):
            if section == 0:
                first.append(line[2:])
            continue
        if line == "a=end-of-candidates":
            continue
        lines.append(line)
    return "\r\n".join(lines) + "\r\n", first
