// Costs of the speech engine: the voice-activity model per 32 ms frame, and the recogniser's
// real-time factor (processing time / audio time) on a 10 s utterance.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace {

using namespace speech;

void BM_SileroFrame(benchmark::State& state) {
  auto model = testing::load_built_vad_model();
  // SkipWithError() does not leave the function; the return keeps the failed model from being
  // dereferenced below.
  if (!model) {
    state.SkipWithError(model.error().c_str());
    return;
  }
  auto stream = (*model)->make_vad_stream();
  auto audio = testing::white_noise(kVadFrameSamples * 64, 0.2f, 3);
  std::size_t at = 0;
  for (auto _ : state) {
    auto p = (*stream)->feed(std::span(audio).subspan(at, kVadFrameSamples));
    benchmark::DoNotOptimize(p);
    // The buffer holds 64 whole frames, so the offset runs from 0 to 63 * 512 = 32256 and wraps to
    // 0, and the subspan stays in range. The stream carries its state across the wrap.
    at = (at + kVadFrameSamples) % audio.size();
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SileroFrame)->Unit(benchmark::kMicrosecond);

void BM_RecogniserTenSeconds(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "orvix-speech-bench";
  auto path = testing::english_recogniser_model(folder);
  auto speech = testing::speak(
      "Good morning everyone and welcome to the weekly meeting. Today we will talk about the "
      "new release, the open questions from last week, and the plans for the next month.",
      kSampleRate);
  if (!path || !speech) {
    state.SkipWithError("pocketsphinx, espeak-ng or sox is missing");
    return;
  }
  // Silence fills a shorter utterance and a longer one is cut, which makes the 10.0 in the counter
  // below true.
  speech->resize(10 * kSampleRate, 0.0f);  // exactly ten seconds
  auto model = make_local_engine()->load_model(*path, Device::Automatic);
  auto session = (*model)->make_session();
  for (auto _ : state) {
    auto result = (*session)->run(*speech, {});
    benchmark::DoNotOptimize(result);
  }
  // The rate is audio seconds per measured second, and the inversion turns it into processing time
  // over audio time: 3 iterations in 6 s give 30 / 6 = 5, shown as 0.2.
  state.counters["real_time_factor"] = benchmark::Counter(
      double(state.iterations()) * 10.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecogniserTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
