"""One participant's signalling session: the WebSocket, the subscriber and publisher peers.

A `Session` is owned by the `MediaServer` and lives on its event loop. It outlives a dropped
socket for the resume window, so that a client can resume with `reconnect=1`.
"""

from __future__ import annotations

import asyncio
import logging

from aiohttp import WSMsgType, web
from aiortc import RTCSessionDescription
from aiortc.mediastreams import MediaStreamError
from aiortc.sdp import SessionDescription as ParsedSdp
from google.protobuf.message import DecodeError

from devserver.loopback import peer_connection
from devserver.media import audio_receive, rooms, wire
from devserver.media.ice import parse_candidate
from devserver.media.offer_checks import extension_conflict

log = logging.getLogger("devserver.media")

ANSWER_TIMEOUT = 20.0
MAX_SDP_BYTES = 128 * 1024
# SignalTarget
PUBLISHER, SUBSCRIBER = 0, 1
LABELS = ("_reliable", "_lossy")
MAX_BACKLOG = 256
NOT_KEPT = ("offer", "answer", "trickle", "pong", "pong_resp")
# How often a connection's state is looked at while waiting for it to settle.
SETTLE_POLL = 0.02
# Clients from this protocol level on are told when a request succeeded, not only when it failed.
OK_RESPONSES_FROM = 15
# Seconds a published video may go without a decoded frame before its publisher is asked for a
# key frame (and again each such second).
KEY_FRAME_ASK = 1.0



def _sdp_track_id(parsed: ParsedSdp, media) -> str | None:
    """The track id an m-line's msid names. libwebrtc's offers do not always list the msid's
    stream in the session's msid-semantic line (a shared screen's was left out, so its m-line
    was never tied to its track and stopping the share went unnoticed): the id is then taken
    from the msid itself."""
    found = parsed.webrtc_track_id(media)
    if found is None and media.msid is not None and " " in media.msid:
        found = media.msid.split()[1]
    return found

class Session:
    def __init__(self, server, room: rooms.Room, me: rooms.Participant, protocol: int = 0):
        self.server = server
        self.protocol = protocol  # the client's signalling protocol level
        self.pb = server.pb
        self.room = room
        self.me = me
        self.ws: web.WebSocketResponse | None = None
        self.closed = False
        self.subscriber = peer_connection()
        self.publisher = None
        self.sub_channels = {
            "_reliable": self.subscriber.createDataChannel("_reliable"),
            "_lossy": self.subscriber.createDataChannel("_lossy", ordered=False, maxRetransmits=0),
        }
        self.sent = {}  # remote track sid -> (transceiver, relay proxy) on the subscriber peer
        # Remote tracks to add to the subscriber peer before its next offer: sid -> publisher.
        self._to_send: dict[str, rooms.Participant] = {}
        self.pending = {PUBLISHER: [], SUBSCRIBER: []}  # candidates that came before their SDP
        self._negotiating = False
        self._again = False
        self._answered = asyncio.Event()
        self._publisher_turn = asyncio.Lock()  # publisher offers are answered one at a time
        self._offer_id = 0
        self._tasks: set[asyncio.Task] = set()
        self.backlog = []  # messages kept while the socket is down
        self.backlog_lost = False
        self._watched: set[int] = set()  # ids of the secure transports whose receive loop is watched
        self.subscriber.on("connectionstatechange", self._on_subscriber_state)

    # ---- sending -------------------------------------------------------------------------

    async def send(self, message) -> None:
        ws = self.ws
        if ws is None or ws.closed:
            self._keep_for_resume(message)
            return
        try:
            await ws.send_bytes(message.SerializeToString())
        except (ConnectionError, RuntimeError):
            pass

    def _keep_for_resume(self, message) -> None:
        """Room news that arrives while the socket is down waits for the resume; offers and
        pongs do not (the server offers afresh after a resume)."""
        if self.closed or message.WhichOneof("message") in NOT_KEPT:
            return
        if len(self.backlog) >= MAX_BACKLOG:
            self.backlog_lost = True  # too much missed: the resume will be refused
            return
        self.backlog.append(message)

    def spawn(self, coro) -> None:
        task = asyncio.ensure_future(coro)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)

    def deliver(self, label: str, raw: bytes) -> None:
        """Passes one encoded data packet to this participant's subscriber channel."""
        channel = self.sub_channels.get(label)
        if channel is not None and channel.readyState == "open":
            channel.send(raw)

    # ---- the socket ------------------------------------------------------------------------

    async def run(self, ws: web.WebSocketResponse, resumed: bool) -> None:
        """Serves `ws` until it closes; a fresh join first sends `join` and the first offer."""
        self.ws = ws
        pb = self.pb
        settings = self.server.settings
        if resumed:
            await self.send(pb.SignalResponse(reconnect=pb.ReconnectResponse(
                server_info=wire.server_info(pb))))
            backlog, self.backlog = self.backlog, []
            for message in backlog:
                await self.send(message)
            self._answered.set()  # an offer sent on the lost socket will not be answered
        else:
            if settings.join_delay > 0:
                # Room news meanwhile follows the answer, as it would on a slow link.
                self.ws = None
                await asyncio.sleep(settings.join_delay)
                self.ws = ws
            await self.send(wire.join_response(pb, self.room, self.me, settings.ping_interval,
                                               settings.ping_timeout))
            backlog, self.backlog = self.backlog, []
            for message in backlog:
                await self.send(message)
            for other in self.room.participants.values():
                if other is not self.me:
                    for track in other.tracks.values():
                        self.subscribe(other, track)
        self.renegotiate()
        try:
            while not self.closed:
                msg = await ws.receive(timeout=settings.ping_timeout)
                if msg.type != WSMsgType.BINARY:
                    break
                try:
                    await self.handle(msg.data)
                except Exception:  # one bad request must not end the participant's session
                    log.exception("%s: signal request failed", self.me.identity)
        except asyncio.TimeoutError:
            log.info("%s: no message for %ss", self.me.identity, settings.ping_timeout)
        finally:
            if self.ws is ws:
                self.ws = None
                if not self.closed:
                    self.server.socket_lost(self)
            await ws.close()

    async def handle(self, data: bytes) -> None:
        pb = self.pb
        request = pb.SignalRequest()
        try:
            request.ParseFromString(data)
        except DecodeError:
            log.warning("%s: undecodable signal request", self.me.identity)
            return
        kind = request.WhichOneof("message")
        if kind == "offer":
            # Answered on a task of its own, which may wait for the connection to come up;
            # trickles and the rest go on meanwhile.
            self.spawn(self._on_publisher_offer(request.offer))
        elif kind == "answer":
            await self._on_subscriber_answer(request.answer)
        elif kind == "trickle":
            await self._on_trickle(request.trickle)
        elif kind == "add_track":
            await self._on_add_track(request.add_track)
        elif kind == "mute":
            track = self.me.tracks.get(request.mute.sid)
            if track is not None and track.muted != request.mute.muted:
                track.muted = request.mute.muted
                self.me.touch()
                await self.server.announce(self.room, [self.me])
        elif kind == "update_metadata":
            await self._on_update_metadata(request.update_metadata)
        elif kind == "ping_req":
            await self.send(pb.SignalResponse(pong_resp=pb.Pong(
                last_ping_timestamp=request.ping_req.timestamp, timestamp=rooms.now_ms())))
        elif kind == "ping":
            await self.send(pb.SignalResponse(pong=request.ping))
        elif kind == "leave":
            await self.server.end(self, pb.CLIENT_INITIATED)
        # sync_state and the rest need nothing here: the server keeps its own state.

    # ---- requests --------------------------------------------------------------------------

    async def _on_add_track(self, req) -> None:
        track = rooms.RoomRegistry.add_track(self.me, req.cid, req.type, req.name, req.source,
                                             req.muted, req.width, req.height, req.stream)
        if track is None:
            log.warning("%s: add_track %r refused", self.me.identity, req.cid)
            return
        await self.send(self.pb.SignalResponse(track_published=self.pb.TrackPublishedResponse(
            cid=req.cid, track=wire.track_info(self.pb, track))))
        await self.server.announce(self.room, [self.me])

    async def _on_update_metadata(self, req) -> None:
        pb = self.pb
        try:
            rooms.RoomRegistry.update_metadata(self.me, req.name, req.metadata,
                                               dict(req.attributes))
        except rooms.UpdateRefused as refused:
            if req.request_id:
                await self.send(pb.SignalResponse(request_response=pb.RequestResponse(
                    request_id=req.request_id, reason=refused.reason, message=str(refused),
                    update_metadata=req)))
            return
        await self.server.announce(self.room, [self.me])
        if req.request_id and self.protocol >= OK_RESPONSES_FROM:
            await self.send(pb.SignalResponse(request_response=pb.RequestResponse(
                request_id=req.request_id, reason=pb.RequestResponse.OK, update_metadata=req)))

    async def _on_trickle(self, trickle) -> None:
        candidate = parse_candidate(trickle.candidateInit)
        if candidate is None:
            return  # end of candidates, or nothing usable
        pc = self.publisher if trickle.target == PUBLISHER else self.subscriber
        if pc is None or pc.remoteDescription is None:
            self.pending[trickle.target].append(candidate)
            del self.pending[trickle.target][:-64]
            return
        await self._add_candidate(pc, candidate)

    @staticmethod
    async def _add_candidate(pc, candidate) -> None:
        if candidate.sdpMid is None and pc.remoteDescription is not None:
            media = ParsedSdp.parse(pc.remoteDescription.sdp).media
            if candidate.sdpMLineIndex < len(media):
                candidate.sdpMid = media[candidate.sdpMLineIndex].rtp.muxId
        try:
            await pc.addIceCandidate(candidate)
        except Exception as e:  # aiortc raises plain errors for foreign candidates
            log.debug("candidate ignored: %s", e)

    async def _flush_candidates(self, target: int, pc) -> None:
        queued, self.pending[target] = self.pending[target], []
        for candidate in queued:
            await self._add_candidate(pc, candidate)

    # ---- publisher peer: the client offers -------------------------------------------------

    def _make_publisher(self):
        pc = peer_connection()

        @pc.on("datachannel")
        def on_channel(channel):
            if channel.label not in LABELS:
                return
            channel.on("message", lambda raw: self.server.relay_data(self, channel.label, raw))

        @pc.on("track")
        def on_track(source):
            track = self._match_track(source)
            if track is None:
                log.warning("%s: media for an unannounced %s track", self.me.identity, source.kind)
                self.spawn(_drain(source))
                return
            self.server.media_arrived(self, track, source)

        self.publisher = pc
        return pc

    def _match_track(self, source) -> rooms.Track | None:
        track = self.me.track_by_cid(source.id)
        if track is not None:
            return track
        wanted = rooms.AUDIO if source.kind == "audio" else rooms.VIDEO
        # The SDP track id may differ from the cid; take the first announced track of its kind.
        return next((t for t in self.me.tracks.values()
                     if t.type == wanted and t.sid not in self.server.media), None)

    async def _on_publisher_offer(self, offer) -> None:
        if len(offer.sdp) > MAX_SDP_BYTES:
            return
        async with self._publisher_turn:
            await self._answer_publisher(offer)

    async def _answer_publisher(self, offer) -> None:
        conflict = extension_conflict(offer.sdp)
        if conflict is not None:
            # aiortc would read this peer's packets wrongly and stop its receive loop for good.
            log.warning("%s: publisher offer refused, %s: the session ends", self.me.identity,
                        conflict)
            await self.server.end(self, self.pb.STATE_MISMATCH)
            return
        pc = self.publisher or self._make_publisher()
        if pc.remoteDescription is not None:
            # A renegotiation: its tracks are started only when the connection is up.
            await _settled(pc)
        try:
            await pc.setRemoteDescription(RTCSessionDescription(sdp=offer.sdp, type="offer"))
            for transceiver in pc.getTransceivers():
                if transceiver.kind == "audio":
                    audio_receive.take_audio_with(transceiver.receiver)
            stopped = self._note_mids(offer.sdp)
            await self._flush_candidates(PUBLISHER, pc)
            await pc.setLocalDescription(await pc.createAnswer())
        except Exception as e:  # an offer aiortc cannot take (an ICE restart, say)
            log.warning("%s: publisher offer failed: %s", self.me.identity, e)
            await self.server.end(self, self.pb.STATE_MISMATCH,
                                  action=self.pb.LeaveRequest.RECONNECT)
            return
        self._watch_receive_loops(pc)
        if stopped:
            await self.server.unpublish(self, stopped)
        if self.me.state == rooms.JOINING:
            self.me.state = rooms.JOINED
        await self.send(self.pb.SignalResponse(answer=self.pb.SessionDescription(
            type="answer", sdp=pc.localDescription.sdp, id=offer.id)))

    def _note_mids(self, sdp: str) -> list[str]:
        """Records each track's m-line; gives the sids of tracks whose m-line stopped sending."""
        parsed = ParsedSdp.parse(sdp)
        sending, holder = {}, {}  # mid -> sends media; mid -> the announced track on it
        for media in parsed.media:
            mid = media.rtp.muxId
            if media.kind not in ("audio", "video") or not mid:
                continue
            sending[mid] = media.port != 0 and media.direction in ("sendonly", "sendrecv")
            track = self.me.track_by_cid(_sdp_track_id(parsed, media) or "")
            if track is not None and sending[mid]:
                track.mid = mid
                holder[mid] = track
        # A track is gone when its m-line stopped sending or another track took the m-line over.
        return [t.sid for t in self.me.tracks.values()
                if t.mid and (not sending.get(t.mid, False) or holder.get(t.mid, t) is not t)]

    # ---- subscriber peer: the server offers ------------------------------------------------

    def subscribe(self, publisher: rooms.Participant, track: rooms.Track) -> None:
        """Sends a remote track to this subscriber from its next offer on; the caller
        renegotiates."""
        source = self.server.media.get(track.sid)
        if (source is None or track.sid in self.sent or track.sid in self._to_send
                or not self.me.grant.can_subscribe):
            return
        self._to_send[track.sid] = publisher

    def subscribed(self, track_sid: str) -> bool:
        """True once this subscriber is to get the track, offered yet or not."""
        return track_sid in self.sent or track_sid in self._to_send

    def _add_tracks_to_send(self) -> None:
        """Adds the tracks subscribed since the last offer, right before the next one.

        Never while an offer is out: the peer gives a transceiver that is not negotiated yet
        the m-line of an answer it applies (the last transceiver of the kind with no mid wins),
        so a track added meanwhile would take over a track's m-line and that track would be
        heard by nobody."""
        for track_sid, publisher in self._to_send.items():
            source = self.server.media.get(track_sid)
            if source is None:
                continue
            proxy = self.server.relay.subscribe(source)
            proxy._id = track_sid  # the SDP track id names the track
            transceiver = self.subscriber.addTransceiver(proxy, direction="sendonly")
            transceiver.sender._stream_id = f"{publisher.sid}|{track_sid}"
            self.sent[track_sid] = (transceiver, proxy)
        self._to_send.clear()

    def unsubscribe(self, track_sid: str) -> bool:
        if self._to_send.pop(track_sid, None) is not None:
            return False  # never offered: nothing to take back
        entry = self.sent.pop(track_sid, None)
        if entry is None:
            return False
        transceiver, proxy = entry
        transceiver.sender.replaceTrack(None)
        transceiver.direction = "inactive"
        proxy.stop()
        return True

    def renegotiate(self) -> None:
        if self.closed:
            return
        if self._negotiating:
            self._again = True
            return
        self._negotiating = True
        self.spawn(self._negotiate())

    async def _negotiate(self) -> None:
        pb = self.pb
        try:
            while not self.closed and self.ws is not None:
                if self.subscriber.remoteDescription is not None:
                    # A renegotiation: its tracks are started only when the connection is up.
                    await _settled(self.subscriber)
                    if self.closed or self.ws is None:
                        return
                self._again = False
                self._add_tracks_to_send()
                await self.subscriber.setLocalDescription(await self.subscriber.createOffer())
                self._offer_id += 1
                offer = pb.SessionDescription(
                    type="offer", sdp=self.subscriber.localDescription.sdp, id=self._offer_id)
                if "mid_to_track_id" in offer.DESCRIPTOR.fields_by_name:
                    for t in self.subscriber.getTransceivers():
                        if t.mid is not None and t.sender.track is not None:
                            offer.mid_to_track_id[t.mid] = t.sender.track.id
                self._answered.clear()
                await self.send(pb.SignalResponse(offer=offer))
                try:
                    await asyncio.wait_for(self._answered.wait(), ANSWER_TIMEOUT)
                except asyncio.TimeoutError:
                    log.warning("%s: no answer to the subscriber offer", self.me.identity)
                    return
                if not self._again:
                    return
        finally:
            self._negotiating = False

    async def _on_subscriber_answer(self, answer) -> None:
        if self.subscriber.signalingState != "have-local-offer" or len(answer.sdp) > MAX_SDP_BYTES:
            return
        try:
            await self.subscriber.setRemoteDescription(
                RTCSessionDescription(sdp=answer.sdp, type="answer"))
            await self._flush_candidates(SUBSCRIBER, self.subscriber)
            self._watch_receive_loops(self.subscriber)
        except Exception as e:
            log.warning("%s: subscriber answer refused: %s", self.me.identity, e)
        self._answered.set()

    # ---- what a peer sends that aiortc cannot read ----------------------------------------

    def _watch_receive_loops(self, pc) -> None:
        """Ends this session when a receive loop of `pc`'s secure transports stops on an error.

        aiortc reads a connection's packets on one task per transport, and a packet it cannot
        parse (a header extension of the wrong size, say) ends that task with the error: the
        peer would stay in the room with no media ever read again."""
        for transport in _in_use(pc):
            if id(transport) in self._watched:
                continue
            self._watched.add(id(transport))
            transport.on("statechange", lambda t=transport: self._on_transport_state(t))

    def _on_transport_state(self, transport) -> None:
        task = getattr(transport, "_task", None)
        if transport.state == "closed" and task is not None and not self.closed:
            task.add_done_callback(self._receive_loop_ended)

    def _receive_loop_ended(self, task: asyncio.Future) -> None:
        if self.closed or task.cancelled() or task.exception() is None:
            return
        error = task.exception()
        text = f"{type(error).__name__}: {error}"[:200].encode("unicode_escape").decode("ascii")
        log.warning("%s: its media could not be read (%s): the session ends", self.me.identity,
                    text)
        self.spawn(self.server.end(self, self.pb.MEDIA_FAILURE))

    async def _on_subscriber_state(self) -> None:
        state = self.subscriber.connectionState
        if self.closed:
            return
        if state == "connected" and self.me.state != rooms.ACTIVE:
            self.me.state = rooms.ACTIVE
            self.me.touch()
            await self.server.announce(self.room, [self.me])
        elif state == "failed":
            # The client may still think it is connected; this peer cannot restart its ICE, so
            # the client is asked to join afresh rather than sit in a call it cannot hear.
            log.warning("%s: subscriber connection failed", self.me.identity)
            await self.server.end(self, self.pb.MEDIA_FAILURE,
                                  action=self.pb.LeaveRequest.RECONNECT)

    # ---- the end ---------------------------------------------------------------------------

    async def close(self, reason: int | None = None, action: int = 0) -> None:
        """Closes the socket (after a `leave` when `reason` is given) and both peers."""
        self.closed = True
        self._answered.set()
        if reason is not None:
            await self.send(self.pb.SignalResponse(leave=self.pb.LeaveRequest(
                reason=reason, action=action, can_reconnect=action != 0)))
        ws, self.ws = self.ws, None
        if ws is not None:
            await ws.close()
        for _, proxy in self.sent.values():
            proxy.stop()
        self.sent.clear()
        current = asyncio.current_task()
        for task in list(self._tasks):
            if task is not current:  # a task that ends the session finishes closing it
                task.cancel()
        await self.subscriber.close()
        if self.publisher is not None:
            await self.publisher.close()


async def _settled(pc) -> None:
    """Waits until `pc`'s transports are up, or can no longer come up (at most ANSWER_TIMEOUT).

    The peer starts the media of the tracks a description adds only when it applies that
    description on a connection that is up or not yet started. A description applied while
    the secure transport is still being set up leaves its tracks unstarted for good: no
    media would ever flow on them. So a renegotiation waits for the connection first."""
    loop = asyncio.get_running_loop()
    end = loop.time() + ANSWER_TIMEOUT
    while loop.time() < end and any(t.state in ("new", "connecting") for t in _in_use(pc)):
        await asyncio.sleep(SETTLE_POLL)


def _in_use(pc) -> list:
    """The secure transports of what `pc` has negotiated so far (tracks added since the last
    offer have transports of their own, which are never started until they are bundled)."""
    transports = [t.sender.transport for t in pc.getTransceivers()
                  if t.currentDirection is not None]
    if pc.sctp is not None:
        transports.append(pc.sctp.transport)
    return transports


async def _drain(source, decoded: list[float] | None = None) -> None:
    """Reads a track nobody listens to, so that its frames do not pile up; notes in `decoded`
    when its last frame came."""
    try:
        while True:
            await source.recv()
            if decoded is not None:
                decoded[0] = asyncio.get_running_loop().time()
    except (MediaStreamError, asyncio.CancelledError):
        pass


async def _ask_for_key_frames(receiver, decoded: list[float]) -> None:
    """Asks the publisher for a key frame each second in which its video gave no frame.

    The server decodes what it relays, and aiortc asks for a key frame by itself only when its
    jitter buffer overflows: after a key frame that arrived incomplete (one packet lost on a
    busy machine is enough) every later frame fails to decode, and the video would stay unseen
    by everyone until the publisher happened to send a key frame of its own accord."""
    loop = asyncio.get_running_loop()
    try:
        while True:
            await asyncio.sleep(KEY_FRAME_ASK)
            if loop.time() - decoded[0] < KEY_FRAME_ASK:
                continue
            for source in receiver.getSynchronizationSources():
                await receiver._send_rtcp_pli(source.source)
    except asyncio.CancelledError:
        pass
