"""The media server: `/rtc` signalling, room fan-out, and the room-service API.

`MediaServer` owns the room registry and every `Session`; all of it runs on one asyncio loop.
The room-service API is the one a real media server has (`POST /twirp/livekit.RoomService/
<Method>`, JSON in and out, twirp errors), so the service calls this server and a real one
alike: each call needs a bearer token signed with the API secret that carries the grant the
method needs (`tokens.mint_admin_token`).
"""

from __future__ import annotations

import asyncio
import base64
import logging

from aiohttp import web
from aiortc.contrib.media import MediaRelay
from google.protobuf.message import DecodeError

from devserver import signal_proto
from orvix_service import tokens
from devserver.media import audio_receive, rooms, video_rates, wire
from devserver.media.session import Session, _ask_for_key_frames, _drain
from devserver.settings import MediaSettings

log = logging.getLogger("devserver.media")

MAX_DATA_PACKET = 16 * 1024
MAX_ADMIN_BODY = 64 * 1024


def _protocol(value: str | None) -> int:
    """The client's signalling protocol level from the join query; 0 when absent or odd."""
    try:
        level = int(value or "0")
    except ValueError:
        return 0
    return level if 0 <= level < 1000 else 0


class MediaServer:
    def __init__(self, settings: MediaSettings):
        self.settings = settings
        audio_receive.install()
        video_rates.install()
        self.pb = signal_proto.load()
        self.registry = rooms.RoomRegistry()
        self.relay = MediaRelay()
        self.media = {}  # track sid -> the publisher's incoming media track
        self._drains: dict[str, asyncio.Task] = {}
        self._key_frame_asks: dict[str, asyncio.Task] = {}
        self._expiry: dict[Session, asyncio.TimerHandle] = {}
        # Called with a room's name when its last participant has gone (as a webhook would be).
        self.on_room_finished: list = []

    def app(self) -> web.Application:
        app = web.Application(client_max_size=MAX_ADMIN_BODY)
        app.add_routes([
            web.get("/rtc", self.handle_rtc),
            web.get("/rtc/validate", self.handle_validate),
            web.post("/twirp/livekit.RoomService/{method}", self.handle_room_service),
            # A test control: removes someone with any leave reason and action (a resume, a
            # reconnect), which the room service cannot ask for.
            web.post("/admin/remove_participant", self.handle_test_remove),
        ])
        app.on_shutdown.append(self._shutdown)
        return app

    # ---- joining -----------------------------------------------------------------------------

    def _check(self, request: web.Request, check_expiry: bool = True) -> tokens.Grant:
        return tokens.verify_token(request.query.get("access_token", ""), self.settings.keys(),
                                   check_expiry=check_expiry)

    async def handle_validate(self, request: web.Request) -> web.Response:
        try:
            self._check(request)
        except tokens.TokenError as e:
            return web.Response(status=e.status, text=e.text)
        return web.Response(text="success")

    async def handle_rtc(self, request: web.Request) -> web.StreamResponse:
        resume = request.query.get("reconnect") == "1"
        try:
            # A token's expiry matters for the first connection only, not for a resume.
            grant = self._check(request, check_expiry=not resume)
        except tokens.TokenError as e:
            log.info("join refused: %s", e.text)
            return web.Response(status=e.status, text=e.text)
        ws = web.WebSocketResponse(max_msg_size=256 * 1024, heartbeat=None)
        await ws.prepare(request)
        if resume:
            me = self.registry.find(grant.room, grant.identity, request.query.get("sid", ""))
            session = me.session if me is not None else None
            if session is None or session.closed or session.backlog_lost:
                # Nothing to resume: the client must join afresh.
                await ws.send_bytes(self.pb.SignalResponse(leave=self.pb.LeaveRequest(
                    reason=self.pb.STATE_MISMATCH, action=self.pb.LeaveRequest.RECONNECT,
                    can_reconnect=True)).SerializeToString())
                await ws.close()
                return ws
            handle = self._expiry.pop(session, None)
            if handle:
                handle.cancel()
            old, session.ws = session.ws, None
            if old is not None:
                await old.close()
            log.info("%s resumed in %s", me.identity, grant.room)
            await session.run(ws, resumed=True)
            return ws

        room, me, displaced = self.registry.join(grant)
        session = Session(self, room, me, protocol=_protocol(request.query.get("protocol")))
        me.session = session
        log.info("%s joined %s as %s", me.identity, room.name, me.sid)
        try:
            if displaced is not None and displaced.session is not None:
                await self._finish(displaced.session, self.pb.DUPLICATE_IDENTITY, send_leave=True)
            # The others learn of the newcomer now, while it is still joining, and again when
            # its connection is up: one whose media never connects is seen all the same.
            await self.announce(room, [me], skip=me)
            await session.run(ws, resumed=False)
        except Exception:
            # A join that fails halfway is undone: a participant left in the room with no
            # session to serve it would be announced to, and break, every later join.
            log.exception("%s: join to %s failed", me.identity, room.name)
            await self._abandon(session)
            raise
        return ws

    async def _abandon(self, session: Session) -> None:
        """Ends a session whose join failed, without announcing it: its record may be what
        failed to encode."""
        if session.closed:
            return
        handle = self._expiry.pop(session, None)
        if handle:
            handle.cancel()
        room = session.room
        left = self.registry.leave(room, session.me, self.pb.JOIN_FAILURE)
        try:
            await session.close()
        except Exception:
            log.exception("%s: closing a failed join", session.me.identity)
        for track_sid in list(session.me.tracks):
            self._forget_media(room, track_sid)
        if left and not room.participants:
            for hook in self.on_room_finished:
                await hook(room.name)

    # ---- room fan-out ------------------------------------------------------------------------

    async def announce(self, room: rooms.Room, changed: list[rooms.Participant],
                       skip: rooms.Participant | None = None) -> None:
        """Sends `update` with the changed records to everyone in the room who may see them
        (but `skip`)."""
        for p in list(room.participants.values()):
            if p.session is None or p is skip:
                continue
            visible = [c for c in changed if c is p or not c.grant.hidden]
            if visible:
                await p.session.send(wire.update(self.pb, visible))

    def media_arrived(self, session: Session, track: rooms.Track, source) -> None:
        self.media[track.sid] = source
        decoded = [float("-inf")]  # when the server last decoded a frame of it
        self._drains[track.sid] = asyncio.ensure_future(
            _drain(self.relay.subscribe(source), decoded))
        receiver = next((r for r in session.publisher.getReceivers() if r.track is source), None)
        if source.kind == "video" and receiver is not None:
            self._key_frame_asks[track.sid] = asyncio.ensure_future(
                _ask_for_key_frames(receiver, decoded))
        for p in session.room.participants.values():
            if p is not session.me and p.session is not None:
                p.session.subscribe(session.me, track)
                p.session.renegotiate()

    async def unpublish(self, session: Session, track_sids: list[str]) -> None:
        """The publisher stopped sending these tracks: drop them and tell the room."""
        for track_sid in track_sids:
            session.me.tracks.pop(track_sid, None)
            self._forget_media(session.room, track_sid)
        session.me.touch()
        await self.announce(session.room, [session.me])

    def _forget_media(self, room: rooms.Room, track_sid: str) -> None:
        self.media.pop(track_sid, None)
        for tasks in (self._drains, self._key_frame_asks):
            task = tasks.pop(track_sid, None)
            if task:
                task.cancel()
        for p in room.participants.values():
            if p.session is not None and p.session.unsubscribe(track_sid):
                p.session.renegotiate()

    def relay_data(self, session: Session, label: str, raw) -> None:
        """Forwards one data packet from a publisher channel, with the sender filled in."""
        me = session.me
        if (not isinstance(raw, bytes) or len(raw) > MAX_DATA_PACKET
                or not me.grant.can_publish_data):
            return
        packet = self.pb.DataPacket()
        try:
            packet.ParseFromString(raw)
        except DecodeError:
            return
        packet.participant_identity = me.identity
        packet.participant_sid = me.sid
        destinations = list(packet.destination_identities)
        if packet.WhichOneof("value") == "user":
            packet.user.participant_identity = me.identity
            packet.user.participant_sid = me.sid
            destinations = destinations or list(packet.user.destination_identities)
        out = packet.SerializeToString()
        for p in session.room.recipients(me, destinations):
            if p.session is not None:
                p.session.deliver(label, out)

    def send_server_data(self, room: rooms.Room, payload: bytes, topic: str | None,
                         destinations: list[str], kind: int = 0) -> int:
        """Sends a packet with no sender (as the server API does); returns how many got it."""
        pb = self.pb
        user = pb.UserPacket(payload=payload, destination_identities=destinations)
        if topic is not None:
            user.topic = topic
        packet = pb.DataPacket(kind=kind, destination_identities=destinations, user=user)
        out = packet.SerializeToString()
        label = "_lossy" if kind == 1 else "_reliable"
        targets = [p for p in room.recipients(None, destinations) if p.session is not None]
        for p in targets:
            p.session.deliver(label, out)
        return len(targets)

    # ---- leaving -----------------------------------------------------------------------------

    def socket_lost(self, session: Session) -> None:
        """The socket dropped without `leave`: keep the participant for the resume window."""
        loop = asyncio.get_running_loop()
        self._expiry[session] = loop.call_later(
            self.settings.resume_window,
            lambda: asyncio.ensure_future(self._finish(session, self.pb.SIGNAL_CLOSE)))

    async def end(self, session: Session, reason: int, action: int = 0) -> None:
        await self._finish(session, reason, send_leave=reason != self.pb.CLIENT_INITIATED,
                           action=action)

    async def _finish(self, session: Session, reason: int, send_leave: bool = False,
                      action: int = 0) -> None:
        if session.closed:
            return
        handle = self._expiry.pop(session, None)
        if handle:
            handle.cancel()
        me, room = session.me, session.room
        left = self.registry.leave(room, me, reason)
        await session.close(reason if send_leave else None, action)
        for track_sid in list(me.tracks):
            self._forget_media(room, track_sid)
        if left:
            log.info("%s left %s (reason %d)", me.identity, room.name, reason)
            await self.announce(room, [me])
            if not room.participants:
                for hook in self.on_room_finished:
                    await hook(room.name)

    async def _shutdown(self, app) -> None:
        for room in list(self.registry.rooms.values()):
            for p in list(room.participants.values()):
                if p.session is not None:
                    await self._finish(p.session, self.pb.SERVER_SHUTDOWN, send_leave=True)

    # ---- room service ------------------------------------------------------------------------

    async def handle_room_service(self, request: web.Request) -> web.Response:
        method = request.match_info["method"]
        handler = {"ListRooms": self._list_rooms, "ListParticipants": self._list_participants,
                   "SendData": self._send_data, "RemoveParticipant": self._remove,
                   "DeleteRoom": self._delete_room}.get(method)
        if handler is None:
            return _twirp_error(404, "bad_route", f"no method {method}")
        try:
            body = await request.json()
        except ValueError:
            return _twirp_error(400, "malformed", "the body is not JSON")
        if not isinstance(body, dict):
            return _twirp_error(400, "malformed", "the body is not a JSON object")
        room = body.get("room")
        if room is not None and not isinstance(room, str):
            return _twirp_error(400, "invalid_argument", "room must be text")
        auth = request.headers.get("Authorization", "")
        try:
            tokens.verify_admin_token(auth[len("Bearer "):] if auth.startswith("Bearer ") else "",
                                      self.settings.keys(), method, room)
        except tokens.TokenError as e:
            return _twirp_error(e.status, "unauthenticated" if e.status == 401
                                else "permission_denied", e.text)
        try:
            return web.json_response(await handler(body))
        except _Refused as e:
            return _twirp_error(e.status, e.code, e.msg)

    def _room(self, body: dict) -> rooms.Room:
        room = self.registry.room(body.get("room") or "")
        if room is None:
            raise _Refused(404, "not_found", "room not found")
        return room

    async def _list_rooms(self, body: dict) -> dict:
        names = _field(body, "names") or []
        if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
            raise _Refused(400, "invalid_argument", "names must be a list of text")
        return {"rooms": [{"sid": r.sid, "name": name,
                           "num_participants": sum(1 for p in r.participants.values()
                                                   if not p.grant.hidden)}
                          for name, r in self.registry.rooms.items()
                          if not names or name in names]}

    async def _list_participants(self, body: dict) -> dict:
        # 64-bit numbers are strings in the JSON form of the protocol's messages.
        return {"participants": [
            {"sid": p.sid, "identity": p.identity, "name": p.name, "metadata": p.metadata,
             "joined_at": str(p.joined_at_ms // 1000), "joined_at_ms": str(p.joined_at_ms),
             "permission": {"hidden": p.grant.hidden}}
            for p in self._room(body).participants.values()]}

    async def _send_data(self, body: dict) -> dict:
        room = self._room(body)
        try:
            payload = base64.b64decode(body.get("data") or "", validate=True)
        except (ValueError, TypeError):
            raise _Refused(400, "invalid_argument", "data is not base64") from None
        if len(payload) > 15 * 1024:
            raise _Refused(400, "invalid_argument", "data is larger than 15 KiB")
        destinations = _field(body, "destination_identities") or []
        if not isinstance(destinations, list) or not all(isinstance(d, str) for d in destinations):
            raise _Refused(400, "invalid_argument",
                           "destination_identities must be a list of text")
        topic = body.get("topic")
        if topic is not None and not isinstance(topic, str):
            raise _Refused(400, "invalid_argument", "topic must be text")
        kind = 1 if body.get("kind") in ("LOSSY", 1) else 0
        self.send_server_data(room, payload, topic, destinations, kind)
        return {}

    async def _remove(self, body: dict) -> dict:
        room = self._room(body)
        me = room.participants.get(body.get("identity"))
        if me is None or me.session is None:
            raise _Refused(404, "not_found", "participant not found")
        await self.remove_participant(me, self.pb.PARTICIPANT_REMOVED)
        return {}

    async def handle_test_remove(self, request: web.Request) -> web.Response:
        auth = request.headers.get("Authorization", "")
        try:
            tokens.verify_admin_token(auth[len("Bearer "):] if auth.startswith("Bearer ") else "",
                                      self.settings.keys(), "RemoveParticipant")
        except tokens.TokenError as e:
            raise web.HTTPUnauthorized(text=e.text) from None
        try:
            body = await request.json()
        except ValueError:
            raise web.HTTPBadRequest(text="body is not JSON") from None
        if not isinstance(body, dict) or not isinstance(body.get("room"), str):
            raise web.HTTPBadRequest(text="room missing")
        room = self.registry.room(body["room"])
        me = room.participants.get(body.get("identity")) if room else None
        if me is None or me.session is None:
            raise web.HTTPNotFound(text="participant not found")
        reason = body.get("reason", self.pb.PARTICIPANT_REMOVED)
        action = body.get("action", 0)
        if not isinstance(reason, int) or not isinstance(action, int):
            raise web.HTTPBadRequest(text="reason and action are numbers")
        await self.remove_participant(me, reason, action)
        return web.json_response({})

    async def remove_participant(self, me: rooms.Participant, reason: int, action: int = 0):
        if action == self.pb.LeaveRequest.RESUME:
            # Only the socket goes: the participant stays for the client's resume.
            await me.session.send(self.pb.SignalResponse(leave=self.pb.LeaveRequest(
                reason=reason, action=action, can_reconnect=True)))
            if me.session.ws is not None:
                await me.session.ws.close()
        else:
            await self._finish(me.session, reason, send_leave=True, action=action)

    async def _delete_room(self, body: dict) -> dict:
        self._room(body)
        await self.delete_room(body["room"])
        return {}

    async def delete_room(self, name: str) -> None:
        room = self.registry.room(name)
        if room is not None:
            for p in list(room.participants.values()):
                if p.session is not None:
                    await self._finish(p.session, self.pb.ROOM_DELETED, send_leave=True)
            self.registry.close(room.name)


class _Refused(Exception):
    def __init__(self, status: int, code: str, msg: str):
        super().__init__(msg)
        self.status, self.code, self.msg = status, code, msg


def _twirp_error(status: int, code: str, msg: str) -> web.Response:
    return web.json_response({"code": code, "msg": msg}, status=status)


def _field(body: dict, name: str):
    """A request field by its proto name or its lowerCamelCase JSON name."""
    if name in body:
        return body[name]
    head, *rest = name.split("_")
    return body.get(head + "".join(w.capitalize() for w in rest))
