/*
 * Works out where the pixels lie in a producer's buffer, narrows that to the crop region if a
 * valid one is given, and checks the result against the block's size before handing out a pointer.
 */
#include "brenthal/src/screen/pipewire_frame.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

namespace brenthal {

std::optional<PipeWireFrame> frame_in(const spa_buffer& buffer, int width, int height) {
  if (buffer.n_datas < 1 || !buffer.datas || width <= 0 || height <= 0) return std::nullopt;
  const spa_data& d = buffer.datas[0];
  // Refusing a zero maxsize here also keeps the modulo below from dividing by zero.
  if (!d.data || !d.chunk || d.chunk->size == 0 || d.maxsize == 0 ||
      (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0 || d.chunk->stride < 0) {
    return std::nullopt;
  }
  // A stride of 0 is taken as tightly packed rows: 1920 pixels give 7680 bytes.
  PipeWireFrame frame{static_cast<const uint8_t*>(d.data), width, height,
                      d.chunk->stride > 0 ? d.chunk->stride : width * 4};
  uint64_t offset = d.chunk->offset % d.maxsize;
  if (const auto* crop = static_cast<const spa_meta_region*>(spa_buffer_find_meta_data(
          &buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
      crop && crop->region.size.width > 0 && crop->region.size.height > 0 &&
      crop->region.position.x >= 0 && crop->region.position.y >= 0 &&
      static_cast<uint64_t>(crop->region.position.x) + crop->region.size.width <=
          static_cast<uint64_t>(width) &&
      static_cast<uint64_t>(crop->region.position.y) + crop->region.size.height <=
          static_cast<uint64_t>(height)) {
    // With a stride of 7680, a crop at x 100, y 50 adds 50 * 7680 + 100 * 4 = 384400 bytes.
    offset += static_cast<uint64_t>(crop->region.position.y) * frame.stride +
              static_cast<uint64_t>(crop->region.position.x) * 4;
    frame.width = static_cast<int>(crop->region.size.width);
    frame.height = static_cast<int>(crop->region.size.height);
  }
  // The picture must lie within the block's memory.
  if (static_cast<int64_t>(frame.stride) < static_cast<int64_t>(frame.width) * 4 ||
      offset + static_cast<uint64_t>(frame.stride) * (frame.height - 1) +
              static_cast<uint64_t>(frame.width) * 4 >
          d.maxsize) {
    // The last row counts only its pixels, not a full stride: an 800 by 600 crop at that offset
    // ends at 384400 + 599 * 7680 + 3200 = 4987920.
    return std::nullopt;
  }
  frame.data += offset;
  return frame;
}

}  // namespace brenthal
