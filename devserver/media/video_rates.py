"""The rate a publisher's camera starts at.

A WebRTC sender starts its video at about 300 kbps unless the answer it applies names another
start (`x-google-start-bitrate`, in kbps), and at that rate libwebrtc starts a 1280x720 camera
at 640x360. Its estimate then grows by about 8 % a second, bounded by what this server reports
back (aiortc's receive-side estimate, which grows as slowly): a loopback call took 30-70 s to
reach the camera's full size. The server's answers name a start rate at which libwebrtc sends
1280x720 from the first frame; the estimates still bring it down where the link is short.
"""

from __future__ import annotations

from aiortc.codecs import CODECS

START_KBPS = 1200  # libwebrtc sends 1280x720 from 900 kbps on


def install() -> None:
    """The server's descriptions name the start rate for every video codec it takes."""
    for codec in CODECS["video"]:
        if codec.mimeType.lower() != "video/rtx":
            codec.parameters["x-google-start-bitrate"] = START_KBPS
