// The recorder's work for one second of a three-person call: two remote voices and this
// computer's microphone lined up and mixed, AAC-encoded into the call's file and, with each
// voice, into three files more. The recorder's thread does exactly this per second of a call
// (it sleeps the rest); CPU time per iteration is CPU per second of the call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <unistd.h>

#include "core/record/recording_output.h"

namespace orvix_core::record {
namespace {

void BM_RecorderSecondOfThreePersonCall(benchmark::State& state) {
  const bool each_voice = state.range(0) != 0;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("orvix-recorder-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto output = RecordingOutput::open({.path = folder / "bench.m4a", .each_voice = each_voice});
  if (!output) {
    state.SkipWithError(output.error().c_str());
    return;
  }
  // 10 ms chunks of three voices, as the call's tap hands them over.
  constexpr std::size_t kChunk = 480;
  const double tones[] = {220.0, 440.0, 1000.0};
  std::vector<std::vector<float>> voices(3, std::vector<float>(kRecordingRate));
  for (std::size_t v = 0; v < 3; ++v) {
    for (std::size_t i = 0; i < voices[v].size(); ++i) {
      voices[v][i] = 0.2f * float(std::sin(2 * std::numbers::pi * tones[v] * double(i) /
                                           kRecordingRate));
    }
  }
  const char* names[] = {"", "bob", "carol"};
  for (auto _ : state) {
    for (std::size_t at = 0; at < std::size_t(kRecordingRate); at += kChunk) {
      for (std::size_t v = 0; v < 3; ++v) {
        (*output)->mix().add(names[v], std::span(voices[v]).subspan(at, kChunk));
      }
      if (!(*output)->advance(kChunk)) {
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  (void)(*output)->finish({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecorderSecondOfThreePersonCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvix_core::record
