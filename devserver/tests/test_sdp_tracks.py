"""Which published track an offer's m-line carries, read from its msid."""

from __future__ import annotations

import pytest

from devserver.media.session import ParsedSdp, _sdp_track_id

OFFER = """v=0
o=- 1 2 IN IP4 127.0.0.1
s=-
t=0 0
a=group:BUNDLE 0 1 2
a=msid-semantic: WMS stream-a
m=audio 9 UDP/TLS/RTP/SAVPF 111
c=IN IP4 0.0.0.0
a=mid:0
a=sendonly
a=msid:stream-a microphone
a=rtpmap:111 opus/48000/2
m=video 9 UDP/TLS/RTP/SAVPF 96
c=IN IP4 0.0.0.0
a=mid:1
a=sendonly
a=msid:stream-b screen
a=rtpmap:96 VP8/90000
m=video 9 UDP/TLS/RTP/SAVPF 96
c=IN IP4 0.0.0.0
a=mid:2
a=recvonly
a=rtpmap:96 VP8/90000
""".replace("\n", "\r\n")


@pytest.mark.parametrize("index, expected", [
    (0, "microphone"),  # its stream is listed in msid-semantic
    (1, "screen"),      # its stream is not: the msid still names the track
    (2, None),          # no msid at all
])
def test_track_id_of_each_m_line(index, expected):
    parsed = ParsedSdp.parse(OFFER)
    assert _sdp_track_id(parsed, parsed.media[index]) == expected
