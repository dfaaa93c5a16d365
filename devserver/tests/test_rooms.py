import pytest

from devserver.media import rooms
from orvix_service.tokens import Grant


def participant(**grant):
    return rooms.Participant(sid="PA_1", identity="a", grant=Grant(identity="a", room="r", **grant),
                             attributes={"keep": "1", "drop": "2"})


def test_metadata_update_merges_deletes_and_bumps_the_version():
    me = participant(can_update_metadata=True)
    rooms.RoomRegistry.update_metadata(me, "", "", {"drop": "", "new": "3"})
    assert me.attributes == {"keep": "1", "new": "3"} and me.version == 2
    rooms.RoomRegistry.update_metadata(me, "Ann", "m", {})
    assert (me.name, me.metadata, me.version) == ("Ann", "m", 3)


@pytest.mark.parametrize("grant, changes, reason", [
    ({}, {"k": "v"}, rooms.NOT_ALLOWED),
    ({"can_update_metadata": True}, {"k": "v" * (64 * 1024)}, rooms.LIMIT_EXCEEDED),
])
def test_metadata_update_refusals_leave_the_record_alone(grant, changes, reason):
    me = participant(**grant)
    with pytest.raises(rooms.UpdateRefused) as refused:
        rooms.RoomRegistry.update_metadata(me, "", "", changes)
    assert refused.value.reason == reason
    assert me.attributes == {"keep": "1", "drop": "2"} and me.version == 1


def test_join_displaces_the_same_identity_and_the_last_leave_removes_the_room():
    registry = rooms.RoomRegistry()
    room, first, displaced = registry.join(Grant(identity="a", room="r"))
    assert displaced is None
    _, second, displaced = registry.join(Grant(identity="a", room="r"))
    assert displaced is first and second.sid != first.sid
    assert not registry.leave(room, first, 1)  # already replaced
    assert registry.leave(room, second, 1) and second.state == rooms.DISCONNECTED
    assert registry.room("r") is None


def test_recipients_are_everyone_else_or_the_named_identities():
    registry = rooms.RoomRegistry()
    room, a, _ = registry.join(Grant(identity="a", room="r"))
    _, b, _ = registry.join(Grant(identity="b", room="r"))
    _, c, _ = registry.join(Grant(identity="c", room="r"))
    assert room.recipients(a, []) == [b, c]
    assert room.recipients(a, ["c", "a", "zed"]) == [c]
    assert room.recipients(None, []) == [a, b, c]
