// Buffers and pixel conversions: sizes and strides of new buffers, typed views, and each
// conversion on odd sizes and padded strides, checked by the colours that come out.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenthal/src/video/video_conversions.h"
#include "brenthal/src/video/video_frame_buffer.h"

namespace brenthal {
namespace {

// BT.601 limited range of a few colours: (Y, U, V) and (R, G, B).
struct Colour {
  // Used only in failure messages.
  const char* name;
  uint8_t y, u, v;
  uint8_t r, g, b;
};
// Other tests pick red as kColours[2], so a new colour belongs at the end. Luma runs from 16 for
// black to 235 for white, and a grey has both chroma values at 128.
constexpr Colour kColours[] = {
    {"white", 235, 128, 128, 255, 255, 255}, {"black", 16, 128, 128, 0, 0, 0},
    {"red", 81, 90, 240, 255, 0, 0},         {"green", 145, 54, 34, 0, 255, 0},
    {"blue", 41, 240, 110, 0, 0, 255},
};

// Writes only the visible part of each row and steps by the stride, so padding bytes are left
// alone. The buffer is taken as const because the object is a handle: its pixels can be written
// all the same.
void fill(const I420Buffer& buffer, const Colour& c) {
  for (int row = 0; row < buffer.height(); ++row) {
    std::fill_n(buffer.mutable_data_y() + row * buffer.stride_y(), buffer.width(), c.y);
  }
  for (int row = 0; row < buffer.chroma_height(); ++row) {
    std::fill_n(buffer.mutable_data_u() + row * buffer.stride_u(), buffer.chroma_width(), c.u);
    std::fill_n(buffer.mutable_data_v() + row * buffer.stride_v(), buffer.chroma_width(), c.v);
  }
}

// ASSERT_NEAR in a helper leaves only the helper, at the first wrong sample of a plane, and the
// calling test goes on. Padding is not compared.
void expect_planes_near(const I420Buffer& buffer, const Colour& c, int tolerance) {
  for (int row = 0; row < buffer.height(); ++row) {
    for (int col = 0; col < buffer.width(); ++col) {
      ASSERT_NEAR(buffer.data_y()[row * buffer.stride_y() + col], c.y, tolerance)
          << c.name << " y at " << col << "," << row;
    }
  }
  // The chroma sizes come from the buffer and not from width / 2, so the extra column and row of
  // an odd-sized picture are checked too.
  for (int row = 0; row < buffer.chroma_height(); ++row) {
    for (int col = 0; col < buffer.chroma_width(); ++col) {
      ASSERT_NEAR(buffer.data_u()[row * buffer.stride_u() + col], c.u, tolerance) << c.name;
      ASSERT_NEAR(buffer.data_v()[row * buffer.stride_v() + col], c.v, tolerance) << c.name;
    }
  }
}

TEST(VideoBuffers, NewBuffersHaveTheAskedSizesStridesAndContents) {
  // The arguments are width, height and then the strides of Y, U and V.
  auto hd = new_i420_buffer(1280, 720, 1280, 640, 640);
  EXPECT_EQ(hd.stride_y(), 1280);
  EXPECT_EQ(hd.chroma_width(), 640);
  EXPECT_EQ(hd.chroma_height(), 360);
  EXPECT_EQ(hd.data_u() - hd.data_y(), 1280 * 720);  // one block: Y, then U, then V
  EXPECT_EQ(hd.data_v() - hd.data_u(), 640 * 360);

  // Chroma sizes round up: 7 wide gives (7 + 1) / 2 = 4 and 5 high gives 3.
  auto black = new_black_i420_frame_buffer(7, 5, 16, 8, 8);  // odd size, padded strides
  auto i420 = black.get_i420();
  ASSERT_FALSE(i420.empty());
  EXPECT_EQ(i420.chroma_width(), 4);
  EXPECT_EQ(i420.chroma_height(), 3);
  // The black buffer has luma 0, not the 16 of the limited-range black in kColours, so it needs an
  // entry of its own.
  expect_planes_near(i420, {"black-0", 0, 128, 128, 0, 0, 0}, 0);
}

TEST(VideoBuffers, ViewsShareAndCopiesDoNot) {
  auto i420 = new_i420_buffer(6, 4, 6, 3, 3);
  fill(i420, kColours[2]);
  const VideoFrameBuffer generic = i420.buffer();
  EXPECT_EQ(generic.type(), static_cast<int32_t>(VideoBufferType::I420));
  // Comparing the addresses shows that no pixels were copied, which equal colours alone would not.
  EXPECT_EQ(generic.to_i420().data_y(), i420.data_y());  // already I420: the same pixels
  EXPECT_EQ(generic.get_i420().data_y(), i420.data_y());

  // The copy must have its own memory and still hold the same samples, so address and contents are
  // both checked.
  auto copy = copy_i420_buffer(generic);
  EXPECT_NE(copy.data_y(), i420.data_y());
  expect_planes_near(copy, kColours[2], 0);

  // Scaling one flat colour must give the same colour whatever filter is used. The tolerance of 1
  // leaves room for rounding.
  auto scaled = scale_buffer(i420, 3, 2);
  EXPECT_EQ(scaled.width(), 3);
  EXPECT_EQ(scaled.height(), 2);
  expect_planes_near(scaled, kColours[2], 1);
}

// I420 -> each 32-bit layout -> I420 again, on an odd size with padded strides: the byte order
// of each layout and the way back both show.
TEST(VideoConversions, I420ToEachRgbLayoutAndBack) {
  struct Layout {
    const char* name;
    // The four conversions share this signature, so one loop can run them all. The integers are
    // the RGB stride, the width and the height.
    Fallible<void> (*to)(const ConstI420Planes&, uint8_t*, int, int, int);
    int r, g, b, a;  // byte offsets in a pixel
  };
  // The names list the channels from the highest byte of a little-endian 32-bit word down, so
  // memory order is the reverse: "argb" is stored as B, G, R, A, which puts red at offset 2 and
  // alpha at 3.
  const Layout layouts[] = {{"argb", &convert_i420_to_argb, 2, 1, 0, 3},
                            {"abgr", &convert_i420_to_abgr, 0, 1, 2, 3},
                            {"bgra", &convert_i420_to_bgra, 1, 2, 3, 0},
                            {"rgba", &convert_i420_to_rgba, 3, 2, 1, 0}};
  constexpr int kWidth = 13;
  constexpr int kHeight = 7;
  // 13 * 4 + 12 = 64 bytes a row, of which the last 12 are padding.
  constexpr int kRgbStride = kWidth * 4 + 12;
  for (const auto& colour : kColours) {
    auto source = new_i420_buffer(kWidth, kHeight, 16, 8, 8);
    fill(source, colour);
    for (const auto& layout : layouts) {
      std::vector<uint8_t> rgb(kRgbStride * kHeight);
      ASSERT_TRUE(layout.to(source.const_planes(), rgb.data(), kRgbStride, kWidth, kHeight));
      // The bottom right pixel, at 6 * 64 + 12 * 4 = 432. It relies on the rounded-up last chroma
      // column and row, and a conversion that stopped short would leave it at zero, alpha
      // included.
      const uint8_t* last = rgb.data() + (kHeight - 1) * kRgbStride + (kWidth - 1) * 4;
      EXPECT_NEAR(last[layout.r], colour.r, 3) << colour.name << " " << layout.name;
      EXPECT_NEAR(last[layout.g], colour.g, 3) << colour.name << " " << layout.name;
      EXPECT_NEAR(last[layout.b], colour.b, 3) << colour.name << " " << layout.name;
      EXPECT_EQ(last[layout.a], 255) << layout.name;
      if (std::string(layout.name) == "argb") {
        // The strides differ from those of the source buffer, so a conversion that mixed the two
        // up would show.
        auto back = new_i420_buffer(kWidth, kHeight, 20, 10, 10);
        ASSERT_TRUE(convert_argb_to_i420(rgb.data(), kRgbStride, back.planes(), kWidth, kHeight));
        expect_planes_near(back, colour, 2);
      }
    }
  }
}

TEST(VideoConversions, CameraLayoutsToI420) {
  // 9 by 5 pixels need 5 by 3 chroma samples.
  constexpr int kWidth = 9;  // odd: the last chroma column covers one pixel
  constexpr int kHeight = 5;
  for (const auto& colour : kColours) {
    // NV12 with padded rows.
    constexpr int kNv12Stride = 12;
    // Five luma rows and three rows of interleaved chroma, 12 * 8 = 96 bytes. All are set to luma
    // first, and the loop then overwrites the chroma part from byte 60 on.
    std::vector<uint8_t> nv12(kNv12Stride * (kHeight + 3), colour.y);
    for (int i = kNv12Stride * kHeight; i + 1 < static_cast<int>(nv12.size()); i += 2) {
      nv12[i] = colour.u;
      nv12[i + 1] = colour.v;
    }
    auto from_nv12 = new_i420_buffer(kWidth, kHeight, kWidth, 5, 5);
    ASSERT_TRUE(convert_nv12_to_i420(nv12.data(), kNv12Stride, nv12.data() + kNv12Stride * kHeight,
                                     kNv12Stride, from_nv12.planes(), kWidth, kHeight));
    // The samples are only rearranged, so the result must be exact.
    expect_planes_near(from_nv12, colour, 0);

    // YUYV: Y0 U Y1 V, padded rows.
    constexpr int kYuyvStride = 24;
    // Nine pixels take five groups of four bytes, 20 in all, and the other 4 bytes of each row are
    // padding.
    std::vector<uint8_t> yuyv(kYuyvStride * kHeight);
    for (int row = 0; row < kHeight; ++row) {
      for (int x = 0; x < kYuyvStride; x += 4) {
        uint8_t* p = yuyv.data() + row * kYuyvStride + x;
        p[0] = colour.y, p[1] = colour.u, p[2] = colour.y, p[3] = colour.v;
      }
    }
    auto from_yuyv = new_i420_buffer(kWidth, kHeight, 16, 8, 8);
    ASSERT_TRUE(
        convert_yuy2_to_i420(yuyv.data(), kYuyvStride, from_yuyv.planes(), kWidth, kHeight));
    // Still exact: YUYV has chroma on every row and I420 on every second one, but merging two
    // equal rows changes nothing.
    expect_planes_near(from_yuyv, colour, 0);
  }
}

// Compresses a picture of one colour in memory. The error manager must be set before the
// compressor is created, and the colour space before jpeg_set_defaults, which derives the JPEG's
// own colour space from it.
std::vector<uint8_t> jpeg_of(int width, int height, const Colour& c) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output and may move it as it grows, so out and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
  // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row serves for
  // every line.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor does not free the memory destination's buffer. That is left to the
  // caller, once the bytes are copied.
  free(out);
  return bytes;
}

TEST(VideoConversions, MotionJpegToI420) {
  // A camera's JPEG carries full-range (JFIF) YCbCr, which the conversion passes on as it is.
  constexpr Colour kJfif[] = {{"white", 255, 128, 128, 255, 255, 255},
                              {"red", 76, 85, 255, 255, 0, 0},
                              {"blue", 29, 255, 107, 0, 0, 255}};
  for (const auto& colour : kJfif) {
    auto jpeg = jpeg_of(48, 32, colour);
    auto out = new_i420_buffer(48, 32, 64, 32, 32);
    ASSERT_TRUE(convert_mjpeg_to_i420(jpeg, out.planes(), 48, 32)) << colour.name;
    // JPEG is lossy even at quality 95, hence the tolerance.
    expect_planes_near(out, colour, 3);
  }
  auto out = new_i420_buffer(48, 32, 48, 24, 24);
  // These bytes lack the marker that starts a JPEG. Both this and empty input must come back as a
  // failure, not as a crash.
  const std::vector<uint8_t> garbage(100, 0x55);
  EXPECT_FALSE(convert_mjpeg_to_i420(garbage, out.planes(), 48, 32));
  EXPECT_FALSE(convert_mjpeg_to_i420({}, out.planes(), 48, 32));
}

TEST(VideoConversions, RefusalsCarryLibyuvsCode) {
  auto out = new_i420_buffer(4, 4, 4, 2, 2);
  // 4 rows of 16 bytes, exactly a 4 by 4 ARGB picture, so the missing Y plane is the only thing
  // wrong with the first call.
  std::vector<uint8_t> argb(64, 0);
  // A copy of the plane pointers: clearing one here leaves the buffer itself usable for the second
  // call.
  I420Planes no_y = out.planes();
  no_y.y = nullptr;
  auto refused = convert_argb_to_i420(argb.data(), 16, no_y, 4, 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "libyuv error: -1");
  // Here the pointers are all set and only the width is zero.
  auto zero = convert_nv12_to_i420(argb.data(), 4, argb.data(), 4, out.planes(), 0, 4);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error(), "libyuv error: -1");
}

}  // namespace
}  // namespace brenthal
