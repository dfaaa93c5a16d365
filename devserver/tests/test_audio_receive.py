"""The media server's Opus receive path: a lost packet never stalls what follows it, and its
20 ms are recovered from the next packet's FEC, or concealed."""

from __future__ import annotations

import fractions
import types

import numpy
import pytest
from aiortc.codecs.opus import OpusEncoder
from av import AudioFrame

from devserver.media.audio_receive import AudioJitterBuffer, FecOpusDecoder, RecoveredFrame


def packet(seq: int) -> types.SimpleNamespace:
    return types.SimpleNamespace(sequence_number=seq & 0xFFFF, timestamp=(seq * 960) & 0xFFFFFFFF,
                                 _data=f"p{seq & 0xFFFF}".encode())


def fed(sequence: list[int], first: int = 100) -> list[list]:
    """What the buffer gives for packets arriving in this order (offsets from `first`)."""
    buffer = AudioJitterBuffer()
    out = []
    for n in sequence:
        _, frame = buffer.add(packet(first + n))
        out.append(None if frame is None else
                   [(d.decode() if d else None, fec) for d, fec in frame.parts])
    return out


@pytest.mark.parametrize("arrivals, given", [
    # In order: each packet is its own frame at once, with no holding back.
    ([0, 1, 2], [[("p100", False)], [("p101", False)], [("p102", False)]]),
    # 101 lost: held until two later packets are in, then recovered from 102's FEC.
    ([0, 2, 3], [[("p100", False)], None, [("p102", True), ("p102", False), ("p103", False)]]),
    # 101 and 102 lost: 101 concealed, 102 from 103's FEC.
    ([0, 3, 4], [[("p100", False)], None,
                 [(None, False), ("p103", True), ("p103", False), ("p104", False)]]),
    # 101 comes late, after 102: put back in order, nothing given up.
    ([0, 2, 1, 3], [[("p100", False)], None, [("p101", False), ("p102", False)],
                    [("p103", False)]]),
    # 101 comes after it was given up: dropped, not played out of turn.
    ([0, 2, 3, 1, 4], [[("p100", False)], None,
                       [("p102", True), ("p102", False), ("p103", False)], None,
                       [("p104", False)]]),
    # A jump far ahead (a new stream) starts afresh there.
    ([0, 500, 501], [[("p100", False)], [("p600", False)], [("p601", False)]]),
])
def test_lost_and_late_packets(arrivals, given):
    assert fed(arrivals) == given


def test_sequence_numbers_wrap():
    assert fed([0, 2, 3], first=65534) == [
        [("p65534", False)], None, [("p0", True), ("p0", False), ("p1", False)]]


def test_recovered_frames_decode_to_20_ms_each():
    encoder = OpusEncoder()
    payloads = []
    for n in range(3):
        frame = AudioFrame.from_ndarray(
            (6000 * numpy.sin(numpy.arange(n * 960, (n + 1) * 960) / 48000 * 2 * numpy.pi * 1000))
            .astype(numpy.int16).reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate, frame.pts = 48000, n * 960
        frame.time_base = fractions.Fraction(1, 48000)
        payloads += encoder.encode(frame)[0]
    decoder = FecOpusDecoder()
    frames = decoder.decode(RecoveredFrame(
        [(payloads[0], False), (None, False), (payloads[2], True), (payloads[2], False)], 960))
    assert [f.samples for f in frames] == [960] * 4
    assert [f.pts for f in frames] == [960, 1920, 2880, 3840]
