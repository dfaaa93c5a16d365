"""WebRTC on loopback: aiortc peers that gather only 127.0.0.1 and ask no STUN server.

aioice leaves loopback out of its host addresses, so on a machine whose only interface is
loopback (CI) no candidate would be gathered; the development server wants loopback only anyway.
"""

from __future__ import annotations

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCRtpHeaderExtensionParameters
from aiortc.codecs import HEADER_EXTENSIONS


# The one address the peers gather: loopback, or the address of a network namespace that a
# bench made (`gather_on`).
_gathered = ["127.0.0.1"]


def gather_on(address: str) -> None:
    """Makes every peer of this process gather `address` instead of loopback."""
    _gathered[:] = [address]


def _loopback_addresses(use_ipv4: bool, use_ipv6: bool) -> list[str]:
    return list(_gathered) if use_ipv4 else []


aioice.ice.get_host_addresses = _loopback_addresses

# aiortc numbers audio-level and abs-send-time both 2; under one BUNDLE transport the ids must
# differ between audio and video, or the receiver reads one extension as the other.
HEADER_EXTENSIONS["audio"][:] = [
    e if e.uri != "urn:ietf:params:rtp-hdrext:ssrc-audio-level"
    else RTCRtpHeaderExtensionParameters(id=3, uri=e.uri) for e in HEADER_EXTENSIONS["audio"]]


def peer_connection() -> RTCPeerConnection:
    # An empty server list: without it aiortc would ask a public STUN server.
    return RTCPeerConnection(RTCConfiguration(iceServers=[]))
