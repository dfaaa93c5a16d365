"""How the media server takes a publisher's Opus audio in: a jitter buffer that never stalls
on a lost packet, and the lost packet's audio recovered from the next one's in-band FEC.

aiortc's own audio buffer holds every later packet behind a lost one until sixteen have come
(320 ms): each loss added a third of a second to the delay for good, and dropped audio when the
buffer overflowed. Here a lost packet is given up once `GIVE_UP_AFTER` later packets are in;
its 20 ms are then decoded from the forward error correction that the next packet carries
(Opus in-band FEC, which the server's answer asks for with `useinbandfec=1`), or concealed by
the decoder when that packet is lost too.
"""

from __future__ import annotations

import fractions

from aiortc import rtcrtpreceiver
from aiortc.codecs import CODECS
from aiortc.codecs import get_decoder as aiortc_decoder
from aiortc.codecs._opus import ffi, lib
from aiortc.codecs.opus import OpusDecoder
from aiortc.jitterbuffer import JitterFrame
from aiortc.utils import uint16_add
from av import AudioFrame

SAMPLES = 960  # 20 ms at 48 kHz
GIVE_UP_AFTER = 2  # later packets held before a missing one is given up
CAPACITY = 64  # packets held at most; a jump further ahead starts afresh
LATE = 1000  # a packet at most this far behind is a late one, not a new stream's


class RecoveredFrame(JitterFrame):
    """Consecutive 20 ms frames handed to the decoder at once: (payload or None, from FEC)."""

    def __init__(self, parts: list[tuple[bytes | None, bool]], timestamp: int):
        super().__init__(data=parts[0][0] or b"", timestamp=timestamp)
        self.parts = parts


class AudioJitterBuffer:
    """In-order Opus payloads, one RecoveredFrame per packet that completes a run."""

    capacity = CAPACITY

    def __init__(self) -> None:
        self._packets: dict[int, object] = {}
        self._next: int | None = None  # the sequence number due next
        self._timestamp: int | None = None  # the RTP timestamp due next

    def add(self, packet) -> tuple[bool, RecoveredFrame | None]:
        seq = packet.sequence_number
        if self._next is None:
            self._next = seq
        if 0 < uint16_add(self._next, -seq) < LATE:
            return False, None  # its 20 ms were given up already
        if uint16_add(seq, -self._next) >= CAPACITY:
            self._packets.clear()
            self._next, self._timestamp = seq, None
        self._packets[seq] = packet
        return False, self._take()

    def _take(self) -> RecoveredFrame | None:
        parts: list[tuple[bytes | None, bool]] = []
        first_timestamp = None
        while self._packets:
            packet = self._packets.pop(self._next, None)
            if packet is not None:
                parts.append((packet._data, False))
                timestamp = packet.timestamp
            elif len(self._packets) >= GIVE_UP_AFTER:
                after = self._packets.get(uint16_add(self._next, 1))
                parts.append((after._data, True) if after is not None else (None, False))
                timestamp = (self._timestamp if self._timestamp is not None
                             else (after.timestamp - SAMPLES if after is not None else 0))
            else:
                break
            if first_timestamp is None:
                first_timestamp = timestamp
            self._timestamp = (timestamp + SAMPLES) & 0xFFFFFFFF
            self._next = uint16_add(self._next, 1)
        return RecoveredFrame(parts, first_timestamp) if parts else None

    def remove(self, count: int) -> None:  # aiortc's interface; nothing is held for it
        pass


class FecOpusDecoder(OpusDecoder):
    """Decodes each part of a RecoveredFrame: a recovered part from the next packet's FEC, a
    missing one by the decoder's concealment."""

    def decode(self, encoded_frame: JitterFrame) -> list:
        parts = getattr(encoded_frame, "parts", None) or [(encoded_frame.data, False)]
        frames = []
        timestamp = encoded_frame.timestamp
        for data, from_fec in parts:
            frame = AudioFrame(format="s16", layout="stereo", samples=SAMPLES)
            frame.pts = timestamp
            frame.sample_rate = 48000
            frame.time_base = fractions.Fraction(1, 48000)
            out = ffi.cast("int16_t *", frame.planes[0].buffer_ptr)
            if data is None:
                length = lib.opus_decode(self.decoder, ffi.NULL, 0, out, SAMPLES, 0)
            else:
                length = lib.opus_decode(self.decoder, data, len(data), out, SAMPLES,
                                         1 if from_fec else 0)
            timestamp += SAMPLES
            if length == SAMPLES:
                frames.append(frame)
        return frames


def _decoder(codec):
    if codec.mimeType.lower() == "audio/opus":
        return FecOpusDecoder()
    return aiortc_decoder(codec)


def install() -> None:
    """The server's receivers decode Opus with FEC, and its answers ask for FEC."""
    rtcrtpreceiver.get_decoder = _decoder
    for codec in CODECS["audio"]:
        if codec.mimeType.lower() == "audio/opus":
            codec.parameters.update({"useinbandfec": 1, "minptime": 10})


def take_audio_with(receiver) -> None:
    """Gives an audio receiver this module's jitter buffer (before its first packet)."""
    if not isinstance(receiver._RTCRtpReceiver__jitter_buffer, AudioJitterBuffer):
        receiver._RTCRtpReceiver__jitter_buffer = AudioJitterBuffer()
