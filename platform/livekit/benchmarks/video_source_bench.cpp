// Cost of handing one caller frame to a video track: the copy of the packed
// I420 frame into a bridge buffer and the push into the source, at camera
// sizes. Nothing watches the source, so libwebrtc drops the frame at once.
#include "platform/livekit/video_source.h"

#include <benchmark/benchmark.h>

namespace livekit {
namespace {

void capture_frame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  VideoSource source({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, false);
  VideoFrame frame{width, height, 0, std::vector<uint8_t>(i420_size(width, height), 128)};
  for (auto _ : state) {
    frame.timestamp_us += 33'333;
    benchmark::DoNotOptimize(source.capture_frame(frame));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(frame.i420.size()));
}
BENCHMARK(capture_frame)->Args({640, 360})->Args({1280, 720})->Args({1920, 1080});

}  // namespace
}  // namespace livekit
