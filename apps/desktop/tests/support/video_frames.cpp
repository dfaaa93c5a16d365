/*
 * Builds I420 frames in memory: a full-size Y plane, then U and V planes at half the width and
 * height, with no padding between rows. colour_bars() lets solid_frame() allocate the planes and
 * then overwrites every sample.
 */
#include "apps/desktop/tests/support/video_frames.h"

namespace orvix_desktop::testing {

livekit::VideoFrame solid_frame(int width, int height, std::uint8_t y, std::uint8_t u,
                                std::uint8_t v) {
  livekit::VideoFrame frame{.width = width, .height = height};
  if (width <= 0 || height <= 0) return frame;
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  // Odd sides round up so that the last column and row have chroma too: 5×3 gives 15 luma samples
  // and 3 * 2 = 6 in each chroma plane, 27 bytes in all.
  const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  frame.i420.assign(luma, y);
  frame.i420.insert(frame.i420.end(), chroma, u);
  frame.i420.insert(frame.i420.end(), chroma, v);
  return frame;
}

livekit::VideoFrame colour_bars(int width, int height) {
  // White, yellow, cyan, green, magenta, red, blue, black in BT.601 limited range.
  constexpr std::uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146},  {170, 166, 16},
                                        {145, 54, 34},   {106, 202, 222}, {81, 90, 240},
                                        {41, 240, 110},  {16, 128, 128}};
  livekit::VideoFrame frame = solid_frame(width, height, 0, 0, 0);
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  std::uint8_t* y = frame.i420.data();
  std::uint8_t* u = y + static_cast<std::size_t>(width) * height;
  std::uint8_t* v = u + static_cast<std::size_t>(cw) * ch;
  for (int row = 0; row < height; ++row) {
    // The bar index stays within 0 to 7 because col < width: at width 16, column 15 gives 15 * 8 /
    // 16 = 7.
    for (int col = 0; col < width; ++col) y[row * width + col] = kBars[col * 8 / width][0];
  }
  for (int row = 0; row < ch; ++row) {
    for (int col = 0; col < cw; ++col) {
      // A chroma column covers two luma columns, so col * 2 picks the bar of the left one: at
      // width 16, column 7 gives 14 * 8 / 16 = 7.
      u[row * cw + col] = kBars[col * 2 * 8 / width][1];
      v[row * cw + col] = kBars[col * 2 * 8 / width][2];
    }
  }
  return frame;
}

}  // namespace orvix_desktop::testing
