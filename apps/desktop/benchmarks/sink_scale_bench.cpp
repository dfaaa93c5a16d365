// What a received 1280×720 camera frame costs its sink on the frame thread when the views ask
// for a smaller picture: the planes scaled to the asked size and converted to pixels. The sizes
// are those of the tiles of a call window on a 1280×800 screen: two people side by side, three
// in a row, and the small tiles of a crowded stage.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/livekit/track.h"

namespace {

using namespace orvix_desktop;

livekit::VideoFrame textured_frame(int width, int height) {
  livekit::VideoFrame frame{.width = width, .height = height};
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  frame.i420.resize(luma + 2 * chroma);
  for (std::size_t i = 0; i < frame.i420.size(); ++i) {
    frame.i420[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  }
  return frame;
}

void BM_SinkScaleConvert(benchmark::State& state) {
  const auto tile_w = static_cast<std::uint32_t>(state.range(0));
  const auto tile_h = static_cast<std::uint32_t>(state.range(1));
  video::VideoSink sink({.label = "bench/camera"});
  const auto frame = textured_frame(1280, 720);
  auto wanted = sink.newest().wanted;
  for (auto _ : state) {
    wanted->ask(tile_w, tile_h);
    sink.paint_video_frames(frame);
  }
  const auto newest = sink.newest();
  if (!newest.image || newest.image->width != tile_w) state.SkipWithError("not scaled to the tile");
}
BENCHMARK(BM_SinkScaleConvert)
    ->Args({608, 342})
    ->Args({400, 225})
    ->Args({320, 180})
    ->Args({240, 135})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
