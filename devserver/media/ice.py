"""ICE candidates in the signalling form: a JSON RTCIceCandidateInit text."""

from __future__ import annotations

import json

from aiortc import RTCIceCandidate
from aiortc.sdp import candidate_from_sdp, candidate_to_sdp

MAX_CANDIDATE_BYTES = 2048


def parse_candidate(candidate_init: str) -> RTCIceCandidate | None:
    """Returns the candidate, or None for end-of-candidates or text that is not a candidate."""
    if len(candidate_init) > MAX_CANDIDATE_BYTES:
        return None
    try:
        init = json.loads(candidate_init)
        text = init.get("candidate") or ""
        if text.startswith("candidate:"):
            text = text[len("candidate:"):]
        if not text.strip():
            return None
        candidate = candidate_from_sdp(text)
    except (ValueError, AttributeError, AssertionError, IndexError, TypeError):
        return None
    candidate.sdpMid = init.get("sdpMid")
    index = init.get("sdpMLineIndex")
    candidate.sdpMLineIndex = index if isinstance(index, int) else None
    if candidate.sdpMid is None and candidate.sdpMLineIndex is None:
        candidate.sdpMLineIndex = 0
    return candidate


def candidate_json(candidate: RTCIceCandidate) -> str:
    return json.dumps({"candidate": "candidate:" + candidate_to_sdp(candidate),
                       "sdpMid": candidate.sdpMid, "sdpMLineIndex": candidate.sdpMLineIndex})
