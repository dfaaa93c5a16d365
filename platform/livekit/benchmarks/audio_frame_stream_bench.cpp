// What one 10 ms chunk of remote audio costs the audio thread: items per
// second is pushes per second.
#include "platform/livekit/audio_frame_stream.h"

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

namespace {

void push_10ms(benchmark::State& state) {
  boost::asio::io_context io;
  auto stream =
      std::make_shared<livekit::AudioFrameStream>(io.get_executor(), livekit::kAudioStreamFrames);
  std::vector<int16_t> samples(livekit::AudioFrame::kSamplesPer10Ms, 3);
  for (auto _ : state) {
    // A ring's worth of pushes, then the reader empties it untimed.
    for (std::size_t i = 0; i < livekit::kAudioStreamFrames; ++i) {
      stream->push(samples);
    }
    state.PauseTiming();
    while (stream->try_next()) {
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(livekit::kAudioStreamFrames));
}
BENCHMARK(push_10ms);

}  // namespace
