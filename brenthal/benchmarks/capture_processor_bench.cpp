// Cost of the capture hook per 10 ms frame: resampling to 48 kHz and back when the device runs
// at another rate, a pass-through processing callback, GainController2 and the tap.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "brenthal/src/audio/capture_processor.h"
#include "brenthal/src/audio/capture_switches.h"
#include "modules/audio_processing/audio_buffer.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace brenthal {
namespace {

class Pass final : public CaptureProcessing {
 public:
  void process(void*, float* const*, uint64_t, uint64_t, int32_t) override {}
  void release(void*) override {}
};
class Tap final : public CaptureTap {
 public:
  bool listening() override { return true; }
  void samples(const float*, uint64_t, int32_t) override {}
};

void BM_CaptureProcessorFrame(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const bool gain = state.range(2) != 0;
  auto switches = std::make_shared<CaptureSwitches>();
  auto processor = make_capture_processor(switches);
  processor->Initialize(rate, channels);
  switches->set_processing(std::make_shared<Pass>());
  switches->set_processing_on(true);
  switches->set_tap(std::make_shared<Tap>());
  switches->set_gain_enabled(gain);
  webrtc::AudioBuffer buffer(rate, channels, rate, channels, rate, channels);
  // Ten frames of a tone, refilled frame by frame (a copy, not the cost of making the tone).
  std::vector<float> signal(buffer.num_frames() * 10);
  for (size_t i = 0; i < signal.size(); ++i)
    signal[i] = 3000.0f * std::sin(0.05f * static_cast<float>(i));
  size_t frame = 0;
  for (auto _ : state) {
    const float* from = signal.data() + (frame++ % 10) * buffer.num_frames();
    for (int c = 0; c < channels; ++c) std::copy_n(from, buffer.num_frames(), buffer.channels()[c]);
    processor->Process(&buffer);
    benchmark::DoNotOptimize(buffer.channels()[0][0]);
  }
}
BENCHMARK(BM_CaptureProcessorFrame)
    ->ArgNames({"rate", "channels", "gain"})
    ->Args({48000, 1, 0})
    ->Args({48000, 1, 1})
    ->Args({48000, 2, 1})
    ->Args({16000, 2, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brenthal
