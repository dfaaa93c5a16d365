// From camera bytes to I420: NV12 with padded rows, and frames that do not fit their format.
#include "core/camera/camera_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvix_core::camera {
namespace {

// NV12 of `width` x `height` with `luma_rows` rows of luma (Y = row mod 200) and chroma rows
// after them (U 90, V 240), everything `stride` bytes wide; `total_rows` rows in all.
std::vector<std::uint8_t> nv12(std::uint32_t stride, std::uint32_t luma_rows,
                               std::uint32_t total_rows) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * total_rows);
  for (std::uint32_t row = 0; row < total_rows; ++row) {
    for (std::uint32_t x = 0; x < stride; ++x) {
      bytes[row * stride + x] =
          row < luma_rows ? static_cast<std::uint8_t>(row % 200) : (x % 2 ? 240 : 90);
    }
  }
  return bytes;
}

TEST(CameraFrame, Nv12TakesItsChromaAfterPaddedLumaRows) {
  struct Case {
    const char* name;
    std::uint32_t luma_rows;
    std::uint32_t total_rows;
  };
  // 1088 luma rows plus 544 chroma rows is recognised as padding; 1080 + 540 is plain.
  for (const Case c : {Case{"padded_to_1088", 1088, 1632}, Case{"plain_1080", 1080, 1620}}) {
    const auto bytes = nv12(1920, c.luma_rows, c.total_rows);
    brenthal::I420BufferPool pool;
    auto out = wrap_nv12_frame(bytes, 1920, 1920, 1080, pool);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->width(), 1920);
    EXPECT_EQ(out->stride_y(), 1920);
    EXPECT_EQ(out->stride_u(), 960);
    EXPECT_EQ(out->data_y()[1079 * 1920], 1079 % 200) << c.name;
    EXPECT_EQ(out->data_u()[539 * 960 + 5], 90) << c.name;
    EXPECT_EQ(out->data_v()[539 * 960 + 5], 240) << c.name;
  }
}

TEST(CameraFrame, FramesThatDoNotFitGiveNothing) {
  const auto bytes = nv12(64, 48, 72);
  struct Case {
    const char* name;
    std::size_t length;
    std::uint32_t stride, width, height;
  };
  const Case cases[] = {
      {"fits", bytes.size(), 64, 64, 48},
      {"short_chroma", bytes.size() - 1, 64, 64, 48},
      {"stride_below_width", bytes.size(), 62, 64, 48},
      {"stride_below_even_width", bytes.size(), 63, 63, 48},
      {"one_row", bytes.size(), 64, 64, 1},
      {"side_over_limit", bytes.size(), 64, 64, kMaxFrameSide + 2},
  };
  brenthal::I420BufferPool pool;
  for (const auto& c : cases) {
    auto out = wrap_nv12_frame(std::span(bytes).first(c.length), c.stride, c.width, c.height, pool);
    EXPECT_EQ(out.has_value(), std::string(c.name) == "fits") << c.name;
  }

  // The other layouts check their lengths too.
  const std::vector<std::uint8_t> small(100, 0);
  for (PixelFormat format :
       {PixelFormat::Yuyv, PixelFormat::I420, PixelFormat::Mjpeg, PixelFormat::Other}) {
    EXPECT_FALSE(frame_to_i420({small, {64, 48, 128, format}}, pool)) << pixel_format_name(format);
  }
  const std::vector<std::uint8_t> yuyv(128 * 48, 128);
  EXPECT_TRUE(frame_to_i420({yuyv, {64, 48, 128, PixelFormat::Yuyv}}, pool));
}

// Frames of one size are converted into the same few buffers: one no frame holds any more is
// filled again, one still held never is, and a frame of another size gets a buffer of its size.
TEST(CameraFrame, FramesReuseTheBuffersNoFrameHolds) {
  brenthal::I420BufferPool pool;
  const auto grey = [](std::uint8_t y) {
    std::vector<std::uint8_t> bytes(64 * 48 * 3 / 2, 128);
    std::fill_n(bytes.begin(), 64 * 48, y);
    return bytes;
  };
  const auto first_bytes = grey(10);
  const std::uint8_t* first_pixels = nullptr;
  {
    auto first = frame_to_i420({first_bytes, {64, 48, 64, PixelFormat::I420}}, pool);
    ASSERT_TRUE(first);
    first_pixels = first->data_y();
  }
  const auto second_bytes = grey(20);
  auto second = frame_to_i420({second_bytes, {64, 48, 64, PixelFormat::I420}}, pool);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data_y(), first_pixels);  // the first frame's buffer, let go of
  const auto third_bytes = grey(30);
  auto third = frame_to_i420({third_bytes, {64, 48, 64, PixelFormat::I420}}, pool);
  ASSERT_TRUE(third);
  EXPECT_NE(third->data_y(), second->data_y());
  EXPECT_EQ(second->data_y()[64 * 48 - 1], 20);  // the held frame keeps its own pixels
  EXPECT_EQ(third->data_y()[0], 30);

  std::vector<std::optional<brenthal::I420Buffer>> held;
  for (std::size_t i = 0; i < brenthal::kPooledI420Buffers + 2; ++i) {
    held.push_back(frame_to_i420({third_bytes, {64, 48, 64, PixelFormat::I420}}, pool));
    ASSERT_TRUE(held.back()) << "a frame beyond the pool still gets a buffer";
    EXPECT_EQ(held.back()->data_y()[64 * 48 - 1], 30);
  }

  const std::vector<std::uint8_t> small(32 * 24 * 3 / 2, 128);
  auto resized = frame_to_i420({small, {32, 24, 32, PixelFormat::I420}}, pool);
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->width(), 32);
  EXPECT_EQ(resized->stride_y(), 32);
  EXPECT_EQ(resized->stride_u(), 16);
}

}  // namespace
}  // namespace orvix_core::camera
