// Where a frame lies in a buffer a PipeWire producer (another process) filled and described.
#include "brenthal/src/screen/pipewire_frame.h"

#include <gtest/gtest.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <optional>
#include <vector>

namespace brenthal {
namespace {

// A buffer of one block of `maxsize` bytes, as the producer describes it.
struct Buffer {
  std::vector<uint8_t> memory;
  spa_chunk chunk{};
  spa_data data{};
  spa_meta_region crop{};
  spa_meta meta{};
  spa_buffer buffer{};

  // The spa structs point at one another inside this object, so a copied or moved Buffer would
  // still point into the old one: build it in place and leave it there.
  Buffer(uint32_t maxsize, uint32_t offset, int32_t stride, uint32_t size, bool cropped,
         spa_region region, int32_t flags = 0)
      : memory(maxsize) {
    // The chunk's fields go offset, size, stride, flags, while the constructor takes the stride
    // before the size.
    chunk = {offset, size, stride, flags};
    data.type = SPA_DATA_MemFd;
    data.maxsize = maxsize;
    data.data = memory.data();
    data.chunk = &chunk;
    crop.region = region;
    meta = {SPA_META_VideoCrop, sizeof(crop), &crop};
    buffer.n_datas = 1;
    buffer.datas = &data;
    // The crop meta is filled in either way; the count alone decides whether a reader of the
    // buffer finds it.
    buffer.n_metas = cropped ? 1 : 0;
    buffer.metas = &meta;
  }
};

TEST(PipeWireFrame, LiesInsideTheBlockOrIsNone) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 32;
  // 64 pixels of 4 bytes make a packed row of 256 bytes, and 32 rows make 8192 bytes.
  constexpr uint32_t kFull = kWidth * 4 * kHeight;
  struct Row {
    const char* what;
    uint32_t maxsize, offset;
    int32_t stride;
    uint32_t size;
    int32_t flags;
    bool cropped;
    spa_region region;
    std::optional<PipeWireFrame> expected;  // data as an offset into the block
  };
  // The block's address is unknown until a row runs, so the pointer field carries a plain offset,
  // which is never dereferenced. The crop at (8, 4) starts at 4 * 256 + 8 * 4 = 1056.
  const auto at = [](uintptr_t offset, int w, int h, int stride) {
    return PipeWireFrame{reinterpret_cast<const uint8_t*>(offset), w, h, stride};
  };
  // The bounds are tested one step either side. A block of 8191 bytes is one short of the picture;
  // at offset 16 the picture ends at 8208, so a block of 8200 is refused and one of 8208 just
  // fits. A crop from x = 60 of width 16 would end at 76, past the 64 columns, and is ignored
  // rather than clipped.
  const std::vector<Row> rows = {
      {"the whole block", kFull, 0, kWidth * 4, kFull, 0, false, {}, at(0, kWidth, kHeight, 256)},
      {"a padded stride", 300 * kHeight, 0, 300, 300 * kHeight, 0, false, {},
       at(0, kWidth, kHeight, 300)},
      {"no stride given: packed rows", kFull, 0, 0, kFull, 0, false, {},
       at(0, kWidth, kHeight, 256)},
      {"an empty chunk: nothing new", kFull, 0, 256, 0, 0, false, {}, std::nullopt},
      {"a damaged chunk", kFull, 0, 256, kFull, SPA_CHUNK_FLAG_CORRUPTED, false, {},
       std::nullopt},
      {"a stride shorter than a row", kFull, 0, 200, kFull, 0, false, {}, std::nullopt},
      {"a negative stride", kFull, 0, -256, kFull, 0, false, {}, std::nullopt},
      {"rows past the block's end", kFull - 1, 0, 256, kFull, 0, false, {}, std::nullopt},
      {"an offset that pushes the picture out", kFull + 8, 16, 256, kFull, 0, false, {},
       std::nullopt},
      {"an offset that leaves room", kFull + 16, 16, 256, kFull, 0, false, {},
       at(16, kWidth, kHeight, 256)},
      {"a crop inside the picture", kFull, 0, 256, kFull, 0, true, {{8, 4}, {16, 10}},
       at(4 * 256 + 8 * 4, 16, 10, 256)},
      {"a crop past the right edge: the whole picture", kFull, 0, 256, kFull, 0, true,
       {{60, 0}, {16, 10}}, at(0, kWidth, kHeight, 256)},
      {"a crop at a negative place: the whole picture", kFull, 0, 256, kFull, 0, true,
       {{-4, 0}, {16, 10}}, at(0, kWidth, kHeight, 256)},
      {"an empty crop: the whole picture", kFull, 0, 256, kFull, 0, true, {{0, 0}, {0, 0}},
       at(0, kWidth, kHeight, 256)},
  };
  for (const Row& row : rows) {
    // The frame points into this buffer's memory, so the buffer has to outlive the checks below.
    Buffer b(row.maxsize, row.offset, row.stride, row.size, row.cropped, row.region, row.flags);
    const auto frame = frame_in(b.buffer, kWidth, kHeight);
    // Must stop the test on a mismatch: the lines below read row.expected whenever a frame came
    // back.
    ASSERT_EQ(frame.has_value(), row.expected.has_value()) << row.what;
    if (!frame) continue;
    // Turns the frame's address back into an offset, to compare with the one stored by at().
    EXPECT_EQ(frame->data - b.memory.data(),
              reinterpret_cast<uintptr_t>(row.expected->data)) << row.what;
    EXPECT_EQ(frame->width, row.expected->width) << row.what;
    EXPECT_EQ(frame->height, row.expected->height) << row.what;
    EXPECT_EQ(frame->stride, row.expected->stride) << row.what;
  }
}

// A size of 0 x 0 stands for a format not yet agreed. In the second call the datas pointer is
// still set, so only the count of 0 says that there is no block.
TEST(PipeWireFrame, NoFrameBeforeAFormatOrWithoutABlock) {
  Buffer b(256 * 32, 0, 256, 256 * 32, false, {});
  EXPECT_FALSE(frame_in(b.buffer, 0, 0));
  b.buffer.n_datas = 0;
  EXPECT_FALSE(frame_in(b.buffer, 64, 32));
}

}  // namespace
}  // namespace brenthal
