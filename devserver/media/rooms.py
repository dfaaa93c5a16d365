"""Rooms and participants of the media server: plain state, no I/O.

Owned by the server's event loop; every method runs on that loop.
"""

from __future__ import annotations

import dataclasses
import secrets
import time

from orvix_service.tokens import Grant

# ParticipantInfo.State
JOINING, JOINED, ACTIVE, DISCONNECTED = 0, 1, 2, 3
# TrackType
AUDIO, VIDEO, DATA = 0, 1, 2

MAX_ATTRIBUTE_BYTES = 64 * 1024
MAX_METADATA_BYTES = 64 * 1024
MAX_NAME_BYTES = 1024
MAX_TRACKS = 16


def new_sid(prefix: str) -> str:
    return prefix + secrets.token_hex(6)


def now_ms() -> int:
    return int(time.time() * 1000)


@dataclasses.dataclass
class Track:
    sid: str
    cid: str
    type: int
    name: str = ""
    source: int = 0
    muted: bool = False
    width: int = 0
    height: int = 0
    mid: str = ""
    mime_type: str = ""
    stream: str = ""


@dataclasses.dataclass(eq=False)
class Participant:
    sid: str
    identity: str
    grant: Grant
    name: str = ""
    metadata: str = ""
    attributes: dict = dataclasses.field(default_factory=dict)
    state: int = JOINING
    tracks: dict = dataclasses.field(default_factory=dict)  # track sid -> Track
    version: int = 1
    joined_at_ms: int = dataclasses.field(default_factory=now_ms)
    disconnect_reason: int = 0
    session: object = None  # the signalling session serving this participant, if any

    def touch(self) -> None:
        self.version += 1

    def track_by_cid(self, cid: str) -> Track | None:
        return next((t for t in self.tracks.values() if t.cid == cid), None)


@dataclasses.dataclass(eq=False)
class Room:
    name: str
    sid: str = dataclasses.field(default_factory=lambda: new_sid("RM_"))
    created_ms: int = dataclasses.field(default_factory=now_ms)
    participants: dict = dataclasses.field(default_factory=dict)  # identity -> Participant

    def others(self, me: Participant) -> list[Participant]:
        return [p for p in self.participants.values() if p is not me and not p.grant.hidden]

    def recipients(self, sender: Participant | None, identities: list[str]) -> list[Participant]:
        """Who receives a data packet: everyone but the sender, or only the named identities."""
        wanted = set(identities)
        return [p for p in self.participants.values()
                if p is not sender and (not wanted or p.identity in wanted)]


class UpdateRefused(Exception):
    """A refused metadata or attribute change; `reason` is a RequestResponse reason."""

    def __init__(self, reason: int, text: str):
        super().__init__(text)
        self.reason = reason


NOT_ALLOWED, LIMIT_EXCEEDED = 2, 3


class RoomRegistry:
    def __init__(self):
        self.rooms: dict[str, Room] = {}

    def room(self, name: str) -> Room | None:
        return self.rooms.get(name)

    def join(self, grant: Grant) -> tuple[Room, Participant, Participant | None]:
        """Adds a participant for `grant`; returns the one it displaced with the same identity."""
        room = self.rooms.get(grant.room)
        if room is None:
            room = self.rooms[grant.room] = Room(grant.room)
        displaced = room.participants.pop(grant.identity, None)
        me = Participant(sid=new_sid("PA_"), identity=grant.identity, grant=grant, name=grant.name,
                         metadata=grant.metadata, attributes=dict(grant.attributes))
        room.participants[me.identity] = me
        return room, me, displaced

    def find(self, room_name: str, identity: str, sid: str) -> Participant | None:
        room = self.rooms.get(room_name)
        p = room.participants.get(identity) if room else None
        return p if p is not None and p.sid == sid else None

    def leave(self, room: Room, me: Participant, reason: int) -> bool:
        """Marks `me` gone; returns False when it had already left or was displaced."""
        if room.participants.get(me.identity) is not me:
            return False
        del room.participants[me.identity]
        me.state = DISCONNECTED
        me.disconnect_reason = reason
        me.touch()
        if not room.participants and self.rooms.get(room.name) is room:
            del self.rooms[room.name]
        return True

    def close(self, name: str) -> Room | None:
        return self.rooms.pop(name, None)

    @staticmethod
    def update_metadata(me: Participant, name: str, metadata: str, changes: dict) -> None:
        """Merges an `update_metadata` request; an empty value deletes an attribute."""
        if not me.grant.can_update_metadata:
            raise UpdateRefused(NOT_ALLOWED, "not allowed to update own metadata")
        attributes = dict(me.attributes)
        for key, value in changes.items():
            if value == "":
                attributes.pop(key, None)
            else:
                attributes[key] = value
        size = sum(len(k.encode()) + len(v.encode()) for k, v in attributes.items())
        if size > MAX_ATTRIBUTE_BYTES:
            raise UpdateRefused(LIMIT_EXCEEDED, "attributes exceed 64 KiB")
        if len(metadata.encode()) > MAX_METADATA_BYTES or len(name.encode()) > MAX_NAME_BYTES:
            raise UpdateRefused(LIMIT_EXCEEDED, "metadata or name too large")
        # Empty name or metadata leave the current value as it is.
        if name:
            me.name = name
        if metadata:
            me.metadata = metadata
        me.attributes = attributes
        me.touch()

    @staticmethod
    def add_track(me: Participant, cid: str, type_: int, name: str, source: int, muted: bool,
                  width: int, height: int, stream: str) -> Track | None:
        """Registers a track announced with `add_track`; None when the publisher may not publish."""
        if not me.grant.can_publish or len(me.tracks) >= MAX_TRACKS or type_ not in (AUDIO, VIDEO):
            return None
        existing = me.track_by_cid(cid)
        if existing:
            return existing
        track = Track(sid=new_sid("TR_"), cid=cid, type=type_, name=name, source=source,
                      muted=muted, width=width, height=height, stream=stream,
                      mime_type="audio/opus" if type_ == AUDIO else "video/VP8")
        me.tracks[track.sid] = track
        me.touch()
        return track
