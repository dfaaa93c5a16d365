"""The media server end to end on loopback, with scripted aiortc participants."""

from __future__ import annotations

import contextlib
import urllib.parse

import aiohttp
import jwt
import pytest

from orvix_service import tokens
from devserver.media.server import MediaServer
from devserver.settings import MediaSettings
from devserver.tests.conftest import async_test, serve
from devserver.tests.rtc_client import Participant, ToneTrack, closing, wait_for

ACTIVE, DISCONNECTED = 2, 3


def settings(**overrides) -> MediaSettings:
    return MediaSettings(api_key="devkey", api_secret="s3cret", ping_interval=5, ping_timeout=10,
                         resume_window=5, **overrides)


def token(identity: str, room: str = "r1", **kw) -> str:
    return tokens.mint_token("devkey", "s3cret", identity, room, name=identity.title(), **kw)


def admin_headers(method: str, room: str | None = "r1") -> dict:
    return {"Authorization": "Bearer " + tokens.mint_admin_token("devkey", "s3cret", method, room)}


@contextlib.asynccontextmanager
async def alice_and_bob(pb, server: MediaServer, connect: bool = False, **bob_options):
    """Alice and bob on `server`, for room r1, with `connect` connected in that order (else not
    yet); closed however the block ends."""
    async with serve(server.app()) as url:
        alice = Participant(pb, url, token("alice"))
        bob = Participant(pb, url, token("bob"), **bob_options)
        async with closing(alice, bob):
            if connect:
                await alice.connect()
                await bob.connect()
            yield alice, bob


ROOM_SERVICE = "/twirp/livekit.RoomService/"


@pytest.mark.parametrize("access_token, status", [
    ("", 401),
    (tokens.mint_token("devkey", "wrong", "eve", "r1"), 401),
    (tokens.mint_token("devkey", "s3cret", "eve", "r1", ttl=-3600), 401),
    (jwt.encode({"iss": "devkey", "sub": "eve", "exp": 4_000_000_000, "video": {"room": "r1"}},
                "s3cret", algorithm="HS256"), 403),
])
@async_test
async def test_bad_tokens_are_refused_before_the_upgrade(pb, access_token, status):
    async with serve(MediaServer(settings()).app()) as url, aiohttp.ClientSession() as http:
        query = urllib.parse.urlencode({"access_token": access_token, "protocol": "15"})
        with pytest.raises(aiohttp.WSServerHandshakeError) as refused:
            await http.ws_connect(f"{url.replace('http', 'ws')}/rtc?{query}")
        assert refused.value.status == status
        async with http.get(f"{url}/rtc/validate?{query}") as validate:
            assert validate.status == status and await validate.text()
        good = urllib.parse.urlencode({"access_token": token("alice")})
        async with http.get(f"{url}/rtc/validate?{good}") as validate:
            assert validate.status == 200


@async_test
async def test_two_participants_meet_talk_and_exchange_data(pb):
    server = MediaServer(settings())
    async with serve(server.app()) as url:
        alice = Participant(pb, url, token("alice", attributes={"orvix.away": "0"}))
        bob = Participant(pb, url, token("bob"), trickle=True)
        async with closing(alice, bob):
            await alice.connect()
            assert alice.join.participant.identity == "alice"
            assert alice.join.participant.sid.startswith("PA_")
            assert alice.join.room.name == "r1" and alice.join.subscriber_primary
            assert alice.join.ping_interval == 5 and alice.join.ping_timeout == 10
            assert dict(alice.join.participant.attributes) == {"orvix.away": "0"}
            await alice.negotiate_publisher()

            await bob.connect()
            assert [p.identity for p in bob.join.other_participants] == ["alice"]
            await bob.negotiate_publisher()
            await wait_for(lambda: alice.seen("bob", ACTIVE), what="alice sees bob")
            # Bob's SDPs carry no candidates: the server took them from his trickles.
            bob_session = server.registry.room("r1").participants["bob"].session
            for pc in (bob_session.subscriber, bob_session.publisher):
                ice = pc.sctp.transport.transport
                remote = [(c.type, c.ip) for c in ice.getRemoteCandidates()]
                assert ("host", "127.0.0.1") in remote

            # Attributes: the change comes back to everyone as the full map, plus an OK.
            await alice.send(update_metadata=pb.UpdateParticipantMetadata(
                name="Alice", attributes={"yantcall.recording": "1"}, request_id=7))
            changed = await wait_for(
                lambda: "yantcall.recording" in bob.seen("alice").attributes and bob.seen("alice"),
                what="bob sees alice's attributes")
            assert dict(changed.attributes) == {"orvix.away": "0", "yantcall.recording": "1"}
            await wait_for(lambda: any(r.request_id == 7 for r in alice.responses))
            assert [r.reason for r in alice.responses if r.request_id == 7] == [0]
            await alice.send(update_metadata=pb.UpdateParticipantMetadata(
                name="Alice", attributes={"orvix.away": ""}))
            await wait_for(
                lambda: dict(bob.seen("alice").attributes) == {"yantcall.recording": "1"},
                what="a deleted attribute")

            # Data: addressed packets reach only their recipients, with the sender filled in.
            alice.send_data(b'{"n":1}', "orvix.poke", to=["carol"])
            alice.send_data(b'{"n":2}', "orvix.poke", to=["bob"])
            bob.send_data(b"hello", "yantcall.transcript", label="_lossy")
            got = await wait_for(lambda: bob.data, what="bob's packet")
            assert len(got) == 1 and got[0].user.payload == b'{"n":2}'
            assert got[0].user.topic == "orvix.poke"
            assert got[0].participant_identity == "alice" == got[0].user.participant_identity
            from_bob = await wait_for(lambda: alice.data, what="alice's packet")
            assert from_bob[0].participant_identity == "bob"
            assert from_bob[0].user.payload == b"hello"

            # Audio both ways, relayed through the server.
            mic = await alice.publish_audio("alice-mic")
            assert mic.sid.startswith("TR_") and mic.type == pb.AUDIO
            await bob.publish_audio("bob-mic")
            await wait_for(lambda: bob.audio_peaks.get(mic.sid, 0) > 1000, what="alice's audio")
            await wait_for(lambda: max(alice.audio_peaks.values(), default=0) > 1000,
                           what="bob's audio")

            camera = await bob.publish_camera("bob-camera")
            assert camera.type == pb.VIDEO and camera.width == 320
            await wait_for(lambda: alice.video_frames.get(camera.sid, 0) >= 3, what="bob's video")
            await bob.unpublish("bob-camera")
            await wait_for(lambda: [t.type for t in alice.seen("bob").tracks] == [pb.AUDIO],
                           what="the camera unpublished")

            # Mute is announced on the track.
            await alice.send(mute=pb.MuteTrackRequest(sid=mic.sid, muted=True))
            await wait_for(lambda: [t.muted for t in bob.seen("alice").tracks] == [True],
                           what="mute")

            await bob.close()
            gone = await wait_for(lambda: alice.seen("bob", DISCONNECTED), what="bob leaves")
            assert gone.disconnect_reason == pb.CLIENT_INITIATED


@async_test
async def test_server_data_duplicate_identity_and_resume(pb):
    server = MediaServer(settings())
    async with serve(server.app()) as url, aiohttp.ClientSession() as http:
        alice = Participant(pb, url, token("alice"))
        bob = Participant(pb, url, token("bob"))
        bob_again = Participant(pb, url, token("bob"))
        async with closing(alice, bob, bob_again):
            await alice.connect()
            await bob.connect()
            await wait_for(lambda: alice.seen("bob", ACTIVE) and bob.seen("alice", ACTIVE))
            body = {"room": "r1", "topic": "orvix.poke", "data": "eyJmcm9tIjoic3ZjIn0=",
                    "kind": "RELIABLE", "destinationIdentities": ["bob"]}
            for headers, status in (({}, 401), (admin_headers("SendData", "r2"), 403),
                                    (admin_headers("ListRooms", None), 403)):
                async with http.post(url + ROOM_SERVICE + "SendData", json=body,
                                     headers=headers) as refused:
                    assert refused.status == status
                    assert (await refused.json())["code"] in ("unauthenticated",
                                                              "permission_denied")
            async with http.post(url + ROOM_SERVICE + "SendData", json=body,
                                 headers=admin_headers("SendData")) as sent:
                assert sent.status == 200
            poke = await wait_for(lambda: bob.data, what="server poke")
            assert poke[0].participant_identity == "" and poke[0].user.topic == "orvix.poke"
            assert poke[0].user.payload == b'{"from":"svc"}'
            async with http.post(url + ROOM_SERVICE + "ListParticipants", json={"room": "r1"},
                                 headers=admin_headers("ListParticipants")) as listed:
                people = (await listed.json())["participants"]
                assert sorted(p["identity"] for p in people) == ["alice", "bob"]
                assert all(int(p["joined_at_ms"]) > 0 for p in people)
            assert not alice.data

            # Resume: the socket drops, the participant stays and comes back with its sid.
            sid = alice.join.participant.sid
            offers = alice.offers
            await alice.drop_socket()
            alice.join = None
            # News of the room while the socket is down reaches Alice after the resume.
            await bob.send(update_metadata=pb.UpdateParticipantMetadata(
                attributes={"orvix.away": "1"}))
            await wait_for(lambda: bob.seen("bob") and bob.seen("bob").attributes, what="echo")
            # A resume is not refused for the age of the token: its expiry counts only at join.
            alice.token = token("alice", ttl=-3600)
            await alice.connect(reconnect="1", sid=sid)
            assert alice.reconnect is not None and alice.leave is None
            await wait_for(lambda: alice.offers > offers, what="a fresh subscriber offer")
            await wait_for(lambda: dict(alice.seen("bob").attributes) == {"orvix.away": "1"},
                           what="the missed update")
            assert bob.seen("alice").state == ACTIVE
            stranger = Participant(pb, url, token("alice"))
            await stranger.connect(reconnect="1", sid="PA_unknown")
            assert stranger.leave.reason == pb.STATE_MISMATCH
            assert stranger.leave.action == pb.LeaveRequest.RECONNECT
            await stranger.close(leave=False)

            # The same identity joining again takes over; the first one is told why.
            await bob_again.connect()
            await wait_for(lambda: bob.leave, what="duplicate leave")
            assert bob.leave.reason == pb.DUPLICATE_IDENTITY
            new_sid = bob_again.join.participant.sid
            await wait_for(lambda: alice.seen("bob") and alice.seen("bob").sid == new_sid,
                           what="alice sees the new bob")

            # Removal by the service: leave with the given reason.
            async with http.post(url + ROOM_SERVICE + "RemoveParticipant",
                                 headers=admin_headers("RemoveParticipant"),
                                 json={"room": "r1", "identity": "bob"}) as removed:
                assert removed.status == 200
            async with http.post(url + ROOM_SERVICE + "RemoveParticipant",
                                 headers=admin_headers("RemoveParticipant"),
                                 json={"room": "r1", "identity": "nobody"}) as missing:
                assert (missing.status, (await missing.json())["code"]) == (404, "not_found")
            await wait_for(lambda: bob_again.leave, what="removal")
            assert bob_again.leave.reason == pb.PARTICIPANT_REMOVED


# (protocol level the client announces, may it update its attributes, reasons it is answered)
REQUEST_RESPONSES = [("15", True, [0]), ("12", True, []), ("12", False, [2]), ("15", False, [2])]


@pytest.mark.parametrize("protocol, allowed, reasons", REQUEST_RESPONSES)
@async_test
async def test_attribute_updates_are_answered_as_the_client_level_asks(pb, protocol, allowed,
                                                                      reasons):
    async with serve(MediaServer(settings()).app()) as url:
        alice = Participant(pb, url, token("alice", can_update_metadata=allowed))
        async with closing(alice):
            await alice.connect(protocol=protocol)
            request = pb.UpdateParticipantMetadata(name="Alice", attributes={"k": "v"},
                                                   request_id=3)
            await alice.send(update_metadata=request)
            if allowed:
                await wait_for(lambda: alice.seen("alice") and alice.seen("alice").attributes,
                               what="alice's own update")
            else:
                await wait_for(lambda: alice.responses, what="the refusal")
            # A refusal goes to every client, a success only to a recent one; each answer
            # carries the request it answers.
            await alice.send(ping_req=pb.Ping(timestamp=1))
            await wait_for(lambda: alice.pongs, what="a pong after any answer")
            assert [r.reason for r in alice.responses] == reasons
            for response in alice.responses:
                assert response.request_id == 3 and response.update_metadata == request


@async_test
async def test_a_track_added_while_the_connection_comes_up_is_still_sent(pb):
    """The subscriber offer that adds a track can be answered while the first answer's
    connection is still being set up; the track's media must flow all the same."""
    server = MediaServer(settings())
    async with alice_and_bob(pb, server, answers=False, connect=True) as (alice, bob):
        await wait_for(lambda: bob.held_offers, what="bob's first offer")
        # Alice's microphone arrives while bob's first offer is unanswered: a second offer
        # follows bob's first answer at once, while his connection is still coming up.
        mic = await alice.publish_audio("alice-mic")
        session = server.registry.room("r1").participants["bob"].session
        await wait_for(lambda: session.subscribed(mic.sid), what="bob subscribed to alice")
        await bob.answer_held()
        await wait_for(lambda: bob.audio_peaks.get(mic.sid, 0) > 1000, what="alice's audio")


@async_test
async def test_a_track_published_while_the_publisher_connection_comes_up_is_received(pb):
    server = MediaServer(settings())
    async with alice_and_bob(pb, server, connect=True) as (alice, bob):
        # Alice announces her microphone, offers her data channels, and offers the
        # microphone right after that answer, before the connection is up.
        await alice.send(add_track=pb.AddTrackRequest(cid="alice-mic", type=pb.AUDIO,
                                                      source=pb.MICROPHONE))
        mic = await wait_for(lambda: alice.published.get("alice-mic"), what="published")
        await alice.negotiate_publisher(wait_open=False)
        alice.publisher.addTransceiver(ToneTrack("alice-mic"), direction="sendonly")
        await alice.negotiate_publisher(wait_open=False)
        await wait_for(lambda: bob.audio_peaks.get(mic.sid, 0) > 1000, what="alice's audio")


@async_test
async def test_a_camera_whose_first_key_frame_is_lost_still_reaches_the_others(pb):
    """The server decodes what it relays; a video whose first key frame never arrived whole
    cannot be decoded until the publisher sends another, which it does only when asked."""
    server = MediaServer(settings())
    async with alice_and_bob(pb, server) as (alice, bob):
        await alice.connect()
        await alice.negotiate_publisher()
        await bob.connect()
        # Alice's first video packets are lost on the way (the start of her first key frame).
        transport = alice.publisher.sctp.transport  # bundled: the media goes the same way
        send, lost = transport._send_rtp, []

        async def lossy_send(data: bytes) -> None:
            is_rtcp = 64 <= (data[1] & 0x7F) < 96
            if not is_rtcp and len(lost) < 1:
                lost.append(data)
                return
            await send(data)

        transport._send_rtp = lossy_send
        camera = await alice.publish_camera("alice-cam")
        await wait_for(lambda: lost, what="a lost packet")
        await wait_for(lambda: bob.video_frames.get(camera.sid, 0) >= 5, timeout=15,
                       what="alice's camera at bob")
