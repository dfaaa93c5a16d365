"""The bench's reading of what the listener received, on made-up streams: no network."""

from __future__ import annotations

import os
import sys

import numpy
import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import measure  # noqa: E402

START = 1_700_000_000.0  # a whole second of the wall clock


def stream(seconds: float, delay: float = 0.1, lost=(), quieter_db: float = 0.0,
           chunk: float = 0.020) -> list[measure.Chunk]:
    """The signal as a listener would receive it `delay` late, in chunks; chunks whose index is
    in `lost` never come, and every chunk is `quieter_db` down."""
    out = []
    n = measure.RATE * chunk
    gain = 10 ** (-quieter_db / 20)
    for i in range(int(seconds / chunk)):
        if i in lost:
            continue
        sent = START + i * chunk
        samples = (measure.signal_frame(sent, int(n)) * gain).astype(numpy.int16)
        out.append(measure.Chunk(sent + delay + chunk, samples))
    return out


def test_a_clean_stream_is_heard_whole_and_its_clicks_give_its_delay():
    chunks = stream(5.0, delay=0.150)
    levels = measure.frames(chunks)
    clean = measure.clean_level(levels, START, START + 6)
    assert clean == pytest.approx(20 * numpy.log10(measure.TONE_AMPLITUDE / 32768), abs=0.5)
    assert measure.heard_share(levels, clean, START + 1, START + 5) > 0.99
    delays = measure.click_delays(chunks, START + 0.5, START + 5.2)
    assert len(delays) == 4
    # Arrival is the chunk's end: the click is heard a chunk after it was sent, plus the delay.
    assert measure.median(delays) == pytest.approx(0.170, abs=0.003)


@pytest.mark.parametrize("lost, quieter_db, share", [
    (set(range(0, 250, 10)), 0.0, 0.90),  # every tenth frame never came
    ((), 3.0, 1.0),  # 3 dB down is still heard
    ((), 9.0, 0.0),  # 9 dB down is not
])
def test_lost_or_quiet_frames_count_as_not_heard(lost, quieter_db, share):
    clean = measure.clean_level(measure.frames(stream(2.0)), START, START + 3)
    levels = measure.frames(stream(5.0, lost=lost, quieter_db=quieter_db))
    assert measure.heard_share(levels, clean, START + 0.12, START + 5.12) == \
        pytest.approx(share, abs=0.01)


def test_audio_flowing_again_needs_a_run_of_heard_frames():
    clean = measure.clean_level(measure.frames(stream(2.0)), START, START + 3)
    # Heard until 1 s, one stray frame at 2 s, then steadily from 3 s: the fifth frame in a row
    # was sent at 3.08 s and came 120 ms later.
    kept = set(range(0, 50)) | {100} | set(range(150, 250))
    levels = measure.frames(stream(5.0, lost=set(range(250)) - kept))
    resumed = measure.first_heard_after(levels, clean, START + 1.5)
    assert resumed == pytest.approx(START + 3.08 + 0.12, abs=0.005)


def test_the_longest_freeze_and_the_frame_rate_come_from_arrival_times():
    times = [START + i / 30 for i in range(90)] + [START + 4 + i / 30 for i in range(30)]
    assert measure.longest_gap(times, START, START + 5) == pytest.approx(4 - 89 / 30, abs=1e-6)
    assert measure.per_second(times, START, START + 5) == [30, 30, 30, 0, 30]
    # No frame at all is one freeze as long as the window.
    assert measure.longest_gap([], START, START + 5) == 5
    sizes = [(START + i, h) for i, h in enumerate([480, 480, 360, 240, 480])]
    assert measure.first_below(sizes, 480, START + 1) == START + 2
    assert measure.first_reaching(sizes, 480, START + 3) == START + 4
