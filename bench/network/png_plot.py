"""A small plot of one run as a PNG, drawn here (no plotting library): received bitrate and
received video height against time, one line per person, the time the link was capped shaded.

Tick labels use a 3x5 digit font; the axes' names are in the README beside the picture.
"""

from __future__ import annotations

import struct
import zlib

import numpy

WIDTH, HEIGHT = 800, 420
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, GAP = 56, 16, 14, 30
PANEL = (HEIGHT - MARGIN_TOP - GAP - 30) // 2
COLOURS = {"ours": (31, 119, 180), "aiortc": (255, 127, 14)}
SHADE = (228, 228, 228)
INK = (40, 40, 40)

_DIGITS = {  # 3x5, rows top to bottom
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111",
    "3": "111001111001111", "4": "101101111001001", "5": "111100111001111",
    "6": "111100111101111", "7": "111001001001001", "8": "111101111101111",
    "9": "111101111001111", "k": "100101110101101",
}


def write_png(path, pixels: numpy.ndarray) -> None:
    """Writes an RGB image (height x width x 3, uint8) as an 8-bit PNG."""
    height, width, _ = pixels.shape
    raw = b"".join(b"\x00" + pixels[y].tobytes() for y in range(height))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def _text(image, x: int, y: int, text: str, scale: int = 2) -> None:
    for i, ch in enumerate(text):
        glyph = _DIGITS.get(ch)
        if glyph is None:
            continue
        for row in range(5):
            for col in range(3):
                if glyph[row * 3 + col] == "1":
                    x0, y0 = x + (i * 4 + col) * scale, y + row * scale
                    image[y0:y0 + scale, x0:x0 + scale] = INK


def _line(image, points, colour) -> None:
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        xs = numpy.linspace(x0, x1, steps).round().astype(int)
        ys = numpy.linspace(y0, y1, steps).round().astype(int)
        for dx, dy in ((0, 0), (0, 1), (1, 0)):
            image[numpy.clip(ys + dy, 0, HEIGHT - 1), numpy.clip(xs + dx, 0, WIDTH - 1)] = colour


def _nice(top: float) -> float:
    """The smallest round step (1, 2 or 5 times a power of ten) of which four reach `top`."""
    for power in range(0, 9):
        for step in (1, 2, 5):
            if step * 10 ** power * 4 >= top:
                return step * 10 ** power
    return top / 4


def plot(series: dict, path, span: tuple[float, float], end: float) -> None:
    """`series`: person -> {"bitrate": [(t, bits/s)], "height": [(t, px)]}; `span`: the capped
    stretch (seconds); `end`: the last second shown."""
    image = numpy.full((HEIGHT, WIDTH, 3), 255, numpy.uint8)
    plot_w = WIDTH - MARGIN_LEFT - MARGIN_RIGHT
    x_of = lambda t: MARGIN_LEFT + plot_w * min(max(t, 0), end) / end  # noqa: E731
    panels = [("bitrate", 1000.0, "k"), ("height", 1.0, "")]
    for index, (name, unit, suffix) in enumerate(panels):
        top_px = MARGIN_TOP + index * (PANEL + GAP)
        # The scale fits all but the highest 2 % (a queue let go at once is a short spike).
        values = sorted(v / unit for s in series.values() for _, v in s.get(name, []))
        step = _nice(max(values[int(len(values) * 0.98)] if values else 1.0, 1.0))
        y_max = step * 4
        y_of = lambda v: top_px + PANEL * (1 - min(v, y_max) / y_max)  # noqa: E731
        image[top_px:top_px + PANEL, int(x_of(span[0])):int(x_of(span[1]))] = SHADE
        for tick in range(5):
            y = int(y_of(tick * step))
            image[y, MARGIN_LEFT - 4:MARGIN_LEFT] = INK
            image[y, MARGIN_LEFT:WIDTH - MARGIN_RIGHT:4] = (200, 200, 200)
            _text(image, 4, y - 5, f"{int(tick * step)}{suffix if tick else ''}")
        image[top_px:top_px + PANEL + 1, MARGIN_LEFT] = INK
        image[top_px + PANEL, MARGIN_LEFT:WIDTH - MARGIN_RIGHT] = INK
        for who, s in series.items():
            points = [(x_of(t), y_of(v / unit)) for t, v in s.get(name, []) if 0 <= t <= end]
            if len(points) > 1:
                _line(image, points, COLOURS.get(who, INK))
    base = MARGIN_TOP + 2 * PANEL + GAP
    for second in range(0, int(end) + 1, 10):
        x = int(x_of(second))
        image[base:base + 5, x] = INK
        _text(image, x - 4, base + 8, str(second))
    # A key: a block of each person's colour at the top right (blue ours, orange aiortc).
    for i, who in enumerate(series):
        x = WIDTH - MARGIN_RIGHT - 30 - i * 40
        image[MARGIN_TOP + 4:MARGIN_TOP + 12, x:x + 24] = COLOURS.get(who, INK)
    write_png(path, image)
