"""Conversion of room state into signalling messages (`pb` is the generated module)."""

from __future__ import annotations

from devserver.media.rooms import Participant, Room, Track

SERVER_VERSION = "1.8.0-orvix-dev"
PROTOCOL = 15


def track_info(pb, t: Track):
    return pb.TrackInfo(sid=t.sid, type=t.type, name=t.name, muted=t.muted, width=t.width,
                        height=t.height, source=t.source, mime_type=t.mime_type, mid=t.mid,
                        stream=t.stream)


def participant_info(pb, p: Participant):
    g = p.grant
    info = pb.ParticipantInfo(
        sid=p.sid, identity=p.identity, state=p.state, metadata=p.metadata,
        joined_at=p.joined_at_ms // 1000, joined_at_ms=p.joined_at_ms, name=p.name,
        version=p.version, is_publisher=bool(p.tracks), disconnect_reason=p.disconnect_reason,
        permission=pb.ParticipantPermission(
            can_subscribe=g.can_subscribe, can_publish=g.can_publish,
            can_publish_data=g.can_publish_data, hidden=g.hidden,
            can_update_metadata=g.can_update_metadata))
    info.tracks.extend(track_info(pb, t) for t in p.tracks.values())
    info.attributes.update(p.attributes)
    return info


def room_info(pb, room: Room):
    return pb.Room(sid=room.sid, name=room.name, creation_time=room.created_ms // 1000,
                   creation_time_ms=room.created_ms, empty_timeout=300,
                   num_participants=len(room.participants),
                   num_publishers=sum(1 for p in room.participants.values() if p.tracks))


def server_info(pb):
    return pb.ServerInfo(version=SERVER_VERSION, protocol=PROTOCOL, region="loopback",
                         node_id="devserver")


def join_response(pb, room: Room, me: Participant, ping_interval: int, ping_timeout: int):
    join = pb.JoinResponse(room=room_info(pb, room), participant=participant_info(pb, me),
                           server_version=SERVER_VERSION, subscriber_primary=True,
                           ping_interval=ping_interval, ping_timeout=ping_timeout,
                           server_info=server_info(pb), fast_publish=False)
    join.other_participants.extend(participant_info(pb, p) for p in room.others(me))
    return pb.SignalResponse(join=join)


def update(pb, participants: list[Participant]):
    return pb.SignalResponse(update=pb.ParticipantUpdate(
        participants=[participant_info(pb, p) for p in participants]))
