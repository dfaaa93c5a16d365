// Cost of handing one decoded remote frame from the bridge's track to its reader, packed (a tight
// copy of the planes into a new buffer) against shared (the decoder's buffer itself), at camera
// sizes. The buffers come from libwebrtc's frame buffer pool, as a decoder's do; a local track
// stands in for the remote one (its sinks get frames the same way). The reader touches every
// row of the luma plane, as a tile's scaling does. Printed with the bytes each frame allocates
// and the machine's load, which moves both figures.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <fstream>
#include <memory>
#include <string>

#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "common_video/include/video_frame_buffer_pool.h"
#include "platform/livekit/bridge_tracks.h"
#include "platform/livekit/rtc_session_state.h"
#include "platform/livekit/video_source.h"

namespace livekit {
namespace {

std::string machine_load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return "load " + one + " " + five + " " + fifteen;
}

void remote_frame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const auto form = state.range(2) == 0 ? VideoFrameForm::Packed : VideoFrameForm::Shared;
  auto factory = rtc_detail::shared_factory();
  auto source = std::make_shared<VideoSource>(VideoDimensions{}, false);
  auto track = std::make_shared<RemoteBridgeTrack>(
      factory->create_video_track("camera", *source->bridge()), "TR_bench");
  boost::asio::io_context io;
  auto stream = track->open_video(io.get_executor(), 1, form);
  webrtc::VideoFrameBufferPool pool(false, 8);
  auto builder = brenthal::new_video_frame_builder();
  int64_t timestamp_us = 0;
  std::size_t allocated = 0;
  for (auto _ : state) {
    auto buffer = pool.CreateI420Buffer(width, height);
    builder->set_video_frame_buffer(brenthal::VideoFrameBuffer(buffer.get()));
    builder->set_timestamp_us(timestamp_us += 33'333);
    buffer = nullptr;
    (void)source->capture_native(*builder->build());
    auto frame = stream->try_next();
    if (!frame) {
      state.SkipWithError("no frame came through the track");
      break;
    }
    allocated = frame->i420.capacity();
    const auto planes = i420_planes(*frame);
    unsigned sum = 0;
    for (int row = 0; row < height; ++row) sum += planes->y[row * planes->stride_y];
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bytes_allocated_per_frame"] = static_cast<double>(allocated);
  state.SetLabel(std::string(form == VideoFrameForm::Packed ? "packed" : "shared") + "; " +
                 machine_load());
}
BENCHMARK(remote_frame)
    ->ArgNames({"width", "height", "shared"})
    ->Args({640, 360, 0})
    ->Args({640, 360, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1});

}  // namespace
}  // namespace livekit
