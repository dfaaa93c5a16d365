"""The bench's own PNG writer: what it writes reads back as the same pixels."""

from __future__ import annotations

import os
import struct
import sys
import zlib

import numpy

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import png_plot  # noqa: E402


def read_png(path) -> numpy.ndarray:
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        assert struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0] == \
            zlib.crc32(kind + body) & 0xFFFFFFFF
        chunks[kind] = chunks.get(kind, b"") + body
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 2) and b"IEND" in chunks
    raw = zlib.decompress(chunks[b"IDAT"])
    rows = [raw[y * (width * 3 + 1):(y + 1) * (width * 3 + 1)] for y in range(height)]
    assert all(row[0] == 0 for row in rows)
    return numpy.frombuffer(b"".join(r[1:] for r in rows), numpy.uint8).reshape(height, width, 3)


def test_pixels_read_back(tmp_path):
    pixels = numpy.random.default_rng(7).integers(0, 256, (5, 7, 3), dtype=numpy.uint8)
    png_plot.write_png(tmp_path / "p.png", pixels)
    assert (read_png(tmp_path / "p.png") == pixels).all()


def test_a_plot_draws_both_people_and_the_capped_stretch(tmp_path):
    series = {"ours": {"bitrate": [(t, 1.5e6 if not 10 <= t < 30 else 3e5) for t in range(50)],
                       "height": [(t, 480 if not 12 <= t < 35 else 240) for t in range(50)]},
              "aiortc": {"bitrate": [(t, 1e6) for t in range(50)],
                         "height": [(t, 480) for t in range(50)]}}
    png_plot.plot(series, tmp_path / "plot.png", (10, 30), 50)
    image = read_png(tmp_path / "plot.png")
    assert image.shape == (png_plot.HEIGHT, png_plot.WIDTH, 3)
    colours = {tuple(c) for c in image.reshape(-1, 3)}
    assert {png_plot.COLOURS["ours"], png_plot.COLOURS["aiortc"], png_plot.SHADE} <= colours
