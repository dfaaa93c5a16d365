"""What the listener heard and saw, from what it received: no network here.

The impaired person sends one signal (`signal_frame`): a steady 1 kHz tone, with a 10 ms burst
at 3 kHz (a click) at every whole second of the wall clock. The listener keeps each received
audio chunk with its arrival time (the machine's wall clock: the namespaces share it).

- A 20 ms frame is heard when its level at 1 kHz is within 6 dB of the clean run's.
- Mouth to ear is the time from a click's second to the click's arrival.
- Video: a frame's arrival time and size; a freeze is the longest time without a frame.
"""

from __future__ import annotations

import math
from dataclasses import dataclass

import numpy

RATE = 48000
FRAME = RATE // 50  # 20 ms
TONE_HZ = 1000.0
TONE_AMPLITUDE = 6000.0
CLICK_HZ = 3000.0
CLICK_AMPLITUDE = 10000.0
CLICK_SECONDS = 0.010
CLICK_PERIOD = 1.0
HEARD_DB = 6.0
CLICK_BLOCK = RATE // 400  # 2.5 ms


def signal_frame(first_sample_time: float, samples: int) -> numpy.ndarray:
    """The samples of the signal from wall time `first_sample_time` on, as int16.

    The tone's phase follows the wall clock too, so every sender makes the same signal."""
    t = first_sample_time + numpy.arange(samples) / RATE
    out = TONE_AMPLITUDE * numpy.sin(2 * math.pi * TONE_HZ * t)
    since = numpy.mod(t, CLICK_PERIOD)
    click = since < CLICK_SECONDS
    out[click] += CLICK_AMPLITUDE * numpy.sin(2 * math.pi * CLICK_HZ * since[click])
    return numpy.clip(out, -32767, 32767).astype(numpy.int16)


def level_db(samples: numpy.ndarray, hz: float) -> float:
    """The level of `samples` at `hz` (Goertzel), in dB of full scale; -200 for silence."""
    n = len(samples)
    if n == 0:
        return -200.0
    k = numpy.arange(n)
    x = samples.astype(numpy.float64)
    re = float(numpy.dot(x, numpy.cos(2 * math.pi * hz * k / RATE)))
    im = float(numpy.dot(x, numpy.sin(2 * math.pi * hz * k / RATE)))
    amplitude = 2 * math.hypot(re, im) / n
    return 20 * math.log10(amplitude / 32768) if amplitude > 0 else -200.0


@dataclass
class Chunk:
    at: float  # wall time the chunk arrived
    samples: numpy.ndarray  # mono int16 at RATE


def frames(chunks: list[Chunk]) -> list[tuple[float, float]]:
    """The received stream cut in 20 ms frames: (arrival time, level at the tone's frequency)."""
    out = []
    pending = numpy.zeros(0, numpy.int16)
    for chunk in chunks:
        pending = numpy.concatenate([pending, chunk.samples])
        while len(pending) >= FRAME:
            out.append((chunk.at, level_db(pending[:FRAME], TONE_HZ)))
            pending = pending[FRAME:]
    return out


def clean_level(levels: list[tuple[float, float]], start: float, end: float) -> float | None:
    """The median tone level of the frames that arrived in [start, end)."""
    inside = sorted(level for at, level in levels if start <= at < end)
    return inside[len(inside) // 2] if inside else None


def heard_share(levels: list[tuple[float, float]], clean: float, start: float,
                end: float) -> float:
    """The share of the 20 ms frames due in [start, end) that came and were heard: a frame that
    never came counts as not heard."""
    due = (end - start) / 0.020
    if due <= 0:
        return 0.0
    heard = sum(1 for at, level in levels
                if start <= at < end and abs(level - clean) <= HEARD_DB)
    return min(1.0, heard / due)


def click_delays(chunks: list[Chunk], start: float, end: float) -> list[float]:
    """Seconds from each click's whole second to its arrival, for clicks that arrived in
    [start, end). A click is a 2.5 ms block loud at 3 kHz after at least 200 ms without one."""
    out = []
    last_click = -math.inf
    for chunk in chunks:
        if not (start - 1 <= chunk.at < end + 1):
            continue
        n = len(chunk.samples)
        for offset in range(0, n - CLICK_BLOCK + 1, CLICK_BLOCK):
            at = chunk.at + offset / RATE
            loud = level_db(chunk.samples[offset:offset + CLICK_BLOCK], CLICK_HZ) > -20
            if loud and at - last_click > 0.2:
                if start <= at < end:
                    out.append(at - math.floor(at / CLICK_PERIOD) * CLICK_PERIOD)
            if loud:
                last_click = at
    return out


def median(values: list[float]) -> float | None:
    values = sorted(values)
    return values[len(values) // 2] if values else None


def longest_gap(times: list[float], start: float, end: float) -> float:
    """The longest time in [start, end) without an event (a frame), edges included."""
    inside = [t for t in sorted(times) if start <= t < end]
    edges = [start, *inside, end]
    return max(b - a for a, b in zip(edges, edges[1:]))


def first_at_or_after(times: list[float], since: float) -> float | None:
    return next((t for t in sorted(times) if t >= since), None)


def first_heard_after(levels: list[tuple[float, float]], clean: float,
                      since: float, run: int = 5) -> float | None:
    """When audio flowed again after `since`: the last of the first `run` heard frames in a
    row (frames that never came break a row too)."""
    streak, previous = 0, -math.inf
    for at, level in levels:
        if at < since:
            continue
        if at - previous > 0.1:
            streak = 0
        previous = at
        streak = streak + 1 if abs(level - clean) <= HEARD_DB else 0
        if streak == run:
            return at
    return None


def per_second(times: list[float], start: float, end: float) -> list[int]:
    """How many events came in each whole second from `start`."""
    counts = [0] * max(0, int(end - start))
    for t in times:
        i = int(t - start)
        if 0 <= i < len(counts):
            counts[i] += 1
    return counts


def first_below(sizes: list[tuple[float, int]], height: int, since: float) -> float | None:
    """The first frame after `since` whose height is below `height`."""
    return next((t for t, h in sizes if t >= since and h < height), None)


def first_reaching(sizes: list[tuple[float, int]], height: int, since: float) -> float | None:
    return next((t for t, h in sizes if t >= since and h >= height), None)
