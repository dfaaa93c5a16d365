"""A peer the media server cannot serve ends its own session, never the server's loop."""

from __future__ import annotations

import logging

import pytest

from devserver.media.offer_checks import extension_conflict
from devserver.media.server import MediaServer
from devserver.tests.conftest import async_test, serve
from devserver.tests.rtc_client import Participant, ToneTrack, closing, wait_for
from devserver.tests.test_media_server import DISCONNECTED, settings, token

AUDIO_LEVEL = "urn:ietf:params:rtp-hdrext:ssrc-audio-level"
ABS_SEND_TIME = "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"


class SharedIdParticipant(Participant):
    """Offers audio-level with abs-send-time's id, as aiortc's own defaults do."""

    async def _send_description(self, kind, sdp, id_, target):
        if kind == "offer":
            sdp = sdp.replace(f"a=extmap:3 {AUDIO_LEVEL}", f"a=extmap:2 {AUDIO_LEVEL}")
        await super()._send_description(kind, sdp, id_, target)


@pytest.mark.parametrize("lines, conflict", [
    (["a=extmap:1 urn:ietf:params:rtp-hdrext:sdes:mid", f"a=extmap:2 {ABS_SEND_TIME}",
      "m=video", "a=extmap:1 urn:ietf:params:rtp-hdrext:sdes:mid",
      f"a=extmap:2/sendonly {ABS_SEND_TIME}"], None),
    ([f"a=extmap:2 {AUDIO_LEVEL}", "m=video", f"a=extmap:2 {ABS_SEND_TIME}"],
     f"header extension id 2 names both {AUDIO_LEVEL} and {ABS_SEND_TIME}"),
    ([f"a=extmap:4 {AUDIO_LEVEL}", f"a=extmap:4 {ABS_SEND_TIME}"],
     f"header extension id 4 names both {AUDIO_LEVEL} and {ABS_SEND_TIME}"),
    (["a=extmap:x urn:a"], "a header extension with no number (x)"),
    (["a=extmap:5"], "header extension id 5 with no name"),
    (["a=extmap:7 urn:\x1b[31m", "a=extmap:7 urn:b"],
     "header extension id 7 names both urn:\\x1b[31m and urn:b"),
    ([f"a=extmap:{n} urn:x" for n in range(300)], "more than 256 header extensions"),
])
def test_an_offer_giving_one_extension_id_two_meanings_is_found(lines, conflict):
    assert extension_conflict("\r\n".join(["v=0", "m=audio", *lines]) + "\r\n") == conflict


@async_test
async def test_a_peer_with_one_id_for_two_extensions_is_ended_and_the_room_goes_on(pb, caplog):
    caplog.set_level(logging.WARNING, logger="devserver.media")
    server = MediaServer(settings())
    async with serve(server.app()) as url:
        bob = Participant(pb, url, token("bob"))
        alice = SharedIdParticipant(pb, url, token("alice"))
        carol = Participant(pb, url, token("carol"))
        async with closing(alice, bob, carol):
            await bob.connect()
            await bob.negotiate_publisher()
            await alice.connect()
            await alice.negotiate_publisher()
            await alice.publish_camera("alice-cam")
            # Her audio offer gives abs-send-time's id to audio-level: refused, her session ends.
            await alice.send(add_track=pb.AddTrackRequest(cid="alice-mic", name="microphone",
                                                          type=pb.AUDIO, source=pb.MICROPHONE))
            await wait_for(lambda: alice.published.get("alice-mic"), what="track_published")
            alice.publisher.addTransceiver(ToneTrack("alice-mic"), direction="sendonly")
            await alice.publisher.setLocalDescription(await alice.publisher.createOffer())
            await alice._send_description("offer", alice.publisher.localDescription.sdp, 0, 0)
            leave = await wait_for(lambda: alice.leave, what="alice is told to leave")
            assert leave.reason == pb.STATE_MISMATCH and not leave.can_reconnect
            await wait_for(lambda: bob.seen("alice", DISCONNECTED), what="bob sees alice go")
            refused = [r.getMessage() for r in caplog.records if "alice" in r.getMessage()]
            assert any(f"header extension id 2 names both {ABS_SEND_TIME} and {AUDIO_LEVEL}"
                       in line and "the session ends" in line for line in refused), refused

            # The server goes on serving the room: carol joins and bob hears her.
            await carol.connect()
            await carol.negotiate_publisher()
            mic = await carol.publish_audio("carol-mic")
            await wait_for(lambda: bob.audio_peaks.get(mic.sid, 0) > 1000, what="carol heard")
