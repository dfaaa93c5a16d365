"""Checks of a publisher's offer that aiortc does not make itself.

aiortc reads every RTP packet of a bundled connection with one table of header extension ids.
An offer that gives one id to two extensions (aiortc's own defaults number audio-level and
abs-send-time both 2) makes it read one extension's bytes as the other's, and the first such
packet ends the connection's receive loop: that participant's media would stop for good while
its session looked alive.
"""

from __future__ import annotations

# At most this many extmap lines are looked at; an offer is already bounded in size.
MAX_EXTMAPS = 256


def extension_conflict(sdp: str) -> str | None:
    """Says which header extension id an offer gives to two extensions, or None when each id
    names one extension throughout the offer."""
    named: dict[int, str] = {}
    seen = 0
    for line in sdp.splitlines():
        if not line.startswith("a=extmap:"):
            continue
        seen += 1
        if seen > MAX_EXTMAPS:
            return f"more than {MAX_EXTMAPS} header extensions"
        head, _, rest = line[len("a=extmap:"):].partition(" ")
        uri = rest.split(" ", 1)[0]
        try:
            ext_id = int(head.split("/", 1)[0])
        except ValueError:
            return f"a header extension with no number ({_shown(head)})"
        if not uri:
            return f"header extension id {ext_id} with no name"
        if named.setdefault(ext_id, uri) != uri:
            return (f"header extension id {ext_id} names both {_shown(named[ext_id])} "
                    f"and {_shown(uri)}")
    return None


def _shown(text: str) -> str:
    """Outside text as it may go into the log: short, printable."""
    text = text[:120]
    return text.encode("unicode_escape").decode("ascii")
