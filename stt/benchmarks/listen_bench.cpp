// Costs on the listen thread per voice: bringing a 10 ms chunk from 48 to 16 kHz, and one
// frame through the segmenter while somebody speaks (interims copy the buffer so far).
#include <benchmark/benchmark.h>

#include <cmath>

#include "stt/resample.h"
#include "stt/segment.h"

namespace {

using namespace orvix_stt;

void BM_DecimateTenMilliseconds(benchmark::State& state) {
  Decimator decimator;
  std::vector<float> chunk(480);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = std::sin(0.05f * float(i));
  std::vector<float> out;
  out.reserve(4096);
  for (auto _ : state) {
    decimator.process(chunk, out);
    if (out.size() > 3000) out.clear();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DecimateTenMilliseconds);

void BM_SegmentSpeechFrame(benchmark::State& state) {
  Segmenter segmenter;
  std::array<float, kFrameSamples> frame{};
  std::uint64_t ids = 0;
  SteadyTime t{};
  for (auto _ : state) {
    auto u = segment_frame(segmenter, frame, 0.9f, t, [&] { return ++ids; });
    benchmark::DoNotOptimize(u);
    t += std::chrono::milliseconds(32);
  }
}
BENCHMARK(BM_SegmentSpeechFrame);

}  // namespace
