// The recorder's work for one second of a three-person call: two remote voices and this
// computer's microphone lined up and mixed, AAC-encoded into the call's file and, with each
// voice, into three files more. The recorder's thread does exactly this per second of a call
// (it sleeps the rest); CPU time per iteration is CPU per second of the call. With the screen,
// the capture and video threads add the work of the second benchmark below.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <unistd.h>

#include "brenthal/src/video/video_conversions.h"
#include "core/record/recording_output.h"
#include "core/record/screen_file.h"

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
      // Each chunk heard just before the recorder takes it.
      const std::int64_t heard_end = (*output)->mix().taken() + std::int64_t(kChunk);
      for (std::size_t v = 0; v < 3; ++v) {
        (*output)->mix().add(names[v], std::span(voices[v]).subspan(at, kChunk), heard_end);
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

// A second of a recording with the screen, as its three threads do it: the voices mixed and
// AAC-encoded, and 15 pictures of a 1920 x 1080 screen (the share's default rate) converted to
// I420 and H.264-encoded into the file. Arg 0: a still screen; 1: a screen that scrolls every
// picture (text moving, the heavier case). The encoder's own threads count: CPU time here is
// the process's, per second of the call.
void BM_RecorderSecondWithTheScreen(benchmark::State& state) {
  const bool scrolling = state.range(0) != 0;
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  constexpr int kRate = 15;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("orvix-recorder-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  auto file = open_screen_file(folder / "bench.mp4",
                               {.width = kWidth, .height = kHeight, .frame_rate = kRate,
                                .max_bitrate = 3'000'000});
  if (!file) {
    state.SkipWithError(file.error().c_str());
    return;
  }
  // A page of "text": short dark runs on a light ground, in lines 20 pixels apart.
  std::vector<std::uint8_t> page(std::size_t(kWidth) * kHeight * 2 * 4, 0xF0);
  std::uint32_t seed = 1;
  for (int y = 0; y < kHeight * 2; ++y) {
    if (y % 20 >= 12) continue;
    for (int x = 40; x < kWidth - 40; ++x) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 3 == 0) {
        std::uint8_t* p = &page[(std::size_t(y) * kWidth + x) * 4];
        p[0] = p[1] = p[2] = 0x20;
      }
    }
  }
  const int chroma = (kWidth + 1) / 2;
  auto picture = brenthal::new_i420_buffer(kWidth, kHeight, kWidth, chroma, chroma);
  std::vector<float> voices(kRecordingRate);
  for (std::size_t i = 0; i < voices.size(); ++i) {
    voices[i] = 0.2f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / kRecordingRate));
  }
  std::int64_t at_us = 0;
  int scrolled = 0;
  for (auto _ : state) {
    VoiceMix mix;
    for (int n = 0; n < kRate; ++n) {
      const std::size_t part = kRecordingRate / kRate;
      mix.add("", std::span(voices).subspan(std::size_t(n) * part, part),
              mix.taken() + std::int64_t(part));
      if (!(*file)->write(mix.take(part).mix)) {
        state.SkipWithError("write failed");
        break;
      }
      if (scrolling) scrolled = (scrolled + 4) % kHeight;
      const std::uint8_t* top = &page[std::size_t(scrolled) * kWidth * 4];
      if (!brenthal::convert_argb_to_i420(top, kWidth * 4, picture.planes(), kWidth, kHeight) ||
          !(*file)->write_picture(picture.const_planes(), at_us)) {
        state.SkipWithError("picture failed");
        break;
      }
      at_us += 1'000'000 / kRate;
    }
  }
  (void)(*file)->end_video();
  (void)(*file)->finish();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecorderSecondWithTheScreen)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvix_core::record
