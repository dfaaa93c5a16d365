import json

import pytest

from devserver.media.ice import candidate_json, parse_candidate

HOST = "842163049 1 udp 1677729535 127.0.0.1 40000 typ host generation 0"


@pytest.mark.parametrize("init, expected", [
    ({"candidate": "candidate:" + HOST, "sdpMid": "0", "sdpMLineIndex": 0}, ("127.0.0.1", "0")),
    ({"candidate": HOST, "sdpMid": "1", "sdpMLineIndex": 1}, ("127.0.0.1", "1")),
    ({"candidate": HOST, "sdpMid": None, "sdpMLineIndex": None}, ("127.0.0.1", None)),
    ({"candidate": "", "sdpMid": "0"}, None),  # end of candidates
    ({"candidate": "candidate:garbage"}, None),
    ({"candidate": 5}, None),
])
def test_candidate_init_texts(init, expected):
    candidate = parse_candidate(json.dumps(init))
    if expected is None:
        assert candidate is None
    else:
        assert (candidate.ip, candidate.sdpMid) == expected and candidate.port == 40000


def test_unreadable_or_oversized_texts_are_dropped_and_ours_round_trip():
    assert parse_candidate("not json") is None
    assert parse_candidate(json.dumps({"candidate": HOST + " x" * 2000})) is None
    candidate = parse_candidate(json.dumps({"candidate": HOST, "sdpMid": "0", "sdpMLineIndex": 0}))
    again = parse_candidate(candidate_json(candidate))
    assert (again.ip, again.port, again.sdpMid, again.sdpMLineIndex) == ("127.0.0.1", 40000, "0", 0)
