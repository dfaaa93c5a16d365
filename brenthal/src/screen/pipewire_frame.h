// Where a frame lies in a PipeWire video buffer: the first data block's chunk (offset, stride,
// size), with the producer's crop region when it sends one (a shared window inside a larger
// picture). Everything there comes from the producer, another process: a frame that would reach
// outside the block's memory is not a frame.
#pragma once

#include <cstdint>
#include <optional>

struct spa_buffer;

namespace brenthal {

// 32-bit pixels, `stride` bytes from one row to the next.
struct PipeWireFrame {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The frame of a negotiated `width` × `height` in `buffer`; none when the buffer holds nothing
// new (an empty or damaged chunk) or what it says does not fit in its memory. A crop region
// that does not lie inside the picture is ignored.
[[nodiscard]] std::optional<PipeWireFrame> frame_in(const spa_buffer& buffer, int width,
                                                    int height);

}  // namespace brenthal
