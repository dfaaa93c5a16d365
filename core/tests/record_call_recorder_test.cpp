// The call recorder's timing, judged by FFmpeg's own tools: every voice is heard in the saved
// files at the time it spoke on the recording's clock, whether it joins late, pauses, leaves,
// speaks over another or reaches the recorder in bursts. The recorder runs on its own thread
// with a virtual clock; each of its waits moves the clock on and hands it the chunks of the
// voices heard meanwhile, stamped with the times they were heard.
#include "core/record/call_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/tests/ffmpeg_tools.h"
#include "core/tests/recording_files_fixture.h"

namespace orvix_core::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One voice speaking a tone from `from` to `to` seconds of the recording.
struct Speech {
  std::string voice;  // "" is this computer's microphone
  double hz;
  double from, to;
};

struct TimingCase {
  const char* name;
  std::vector<Speech> speech;
  // The chunks reach the recorder's queue this often, all heard since at once.
  std::chrono::milliseconds delivered_every = 10ms;
  // And this long after they were heard.
  std::chrono::milliseconds delivered_after = 0ms;
};

constexpr double kSeconds = 3.0;
constexpr std::size_t kChunk = kRecordingRate / 100;
const std::vector<std::pair<double, double>> kNowhere;
// The decoded samples start with the AAC encoder's priming, a frame of 1024 samples: every
// sample of the recording is decoded this much later.
constexpr double kDecodedLate = 1024.0 / kRecordingRate;

// `count` samples of a `hz` tone at 0.3 of full scale, from sample `from` of the recording on.
std::vector<float> tone(double hz, std::size_t count, std::size_t from) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] =
        0.3f * float(std::sin(2.0 * std::numbers::pi * hz * double(from + i) / kRecordingRate));
  }
  return out;
}

// The voices of `speech` in 10 ms chunks, as a call's tap would hand them over.
class ScriptedVoices {
 public:
  ScriptedVoices(const TimingCase& c, std::shared_ptr<voices::TapQueue> queue,
                 std::shared_ptr<std::atomic<bool>> stop)
      : case_(c), queue_(std::move(queue)), stop_(std::move(stop)) {}

  RecorderClock clock() {
    return {.now = [this] { return now_; }, .sleep = [this](Clock::duration d) { wait(d); }};
  }

 private:
  void wait(Clock::duration d) {
    now_ += d;
    if (now_ >= next_delivery_) {
      deliver_until(now_ - case_.delivered_after);
      next_delivery_ += case_.delivered_every;
    }
    if (now_ - kStart >= std::chrono::duration<double>(kSeconds)) stop_->store(true);
  }

  // Every chunk whose last sample was heard by `until` and not yet delivered, in time order.
  void deliver_until(Clock::time_point until) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(until - kStart).count();
    const auto chunks_by = static_cast<std::size_t>(std::max<std::int64_t>(us, 0) * kRecordingRate /
                                                    1'000'000 / std::int64_t(kChunk));
    for (; delivered_ < chunks_by; ++delivered_) {
      const std::size_t at = delivered_ * kChunk;
      const double from = double(at) / kRecordingRate;
      for (const Speech& s : case_.speech) {
        if (from + 1e-9 < s.from || from + 1e-9 >= s.to) continue;
        const Clock::time_point heard =
            kStart + std::chrono::microseconds((at + kChunk) * 1'000'000 / kRecordingRate);
        ASSERT_TRUE(
            queue_->try_push({tone(s.hz, kChunk, at),
                              s.voice.empty() ? std::nullopt : std::optional(s.voice), heard}))
            << "the recorder's queue is full";
      }
    }
  }

  static constexpr Clock::time_point kStart{std::chrono::hours(1)};
  const TimingCase case_;
  const std::shared_ptr<voices::TapQueue> queue_;
  const std::shared_ptr<std::atomic<bool>> stop_;
  Clock::time_point now_ = kStart;  // the recorder's thread alone
  Clock::time_point next_delivery_ = kStart;
  std::size_t delivered_ = 0;
};

class CallRecorderTiming : public test::RecordingFilesTest,
                           public ::testing::WithParamInterface<TimingCase> {
 protected:
  CallRecorderTiming() : RecordingFilesTest("orvix-record-timing-") {}

  // Where `hz` sounds in `samples`, in 20 ms windows every 5 ms, against where it should:
  // within `spoken` (seconds) and nowhere else, but for 20 ms around each edge and the first
  // 50 ms of the file (where the encoder's first frame fades in).
  static void expect_heard(std::span<const float> samples, double hz,
                           const std::vector<std::pair<double, double>>& spoken) {
    constexpr std::size_t kWindow = kRecordingRate / 50;
    constexpr std::size_t kHop = kRecordingRate / 200;
    std::vector<std::string> wrong;
    for (std::size_t at = 0; at + kWindow <= samples.size(); at += kHop) {
      const double middle = double(at + kWindow / 2) / kRecordingRate - kDecodedLate;
      bool near_edge = false;
      bool inside = false;
      for (const auto& [from, to] : spoken) {
        near_edge |= std::abs(middle - from) < 0.02 || std::abs(middle - to) < 0.02;
        inside |= middle >= from && middle < to;
      }
      if (near_edge || middle < 0.05) continue;
      const double level = test::tone_level(samples.subspan(at, kWindow), hz);
      if (inside ? level < 0.15 : level > 0.05) {
        wrong.push_back(std::to_string(middle) + " s: " + std::to_string(level));
      }
    }
    EXPECT_TRUE(wrong.empty()) << hz << " Hz heard wrongly at " << wrong.size()
                               << " windows, the first at " << wrong.front() << ", the last at "
                               << wrong.back();
  }
};

TEST_P(CallRecorderTiming, EveryVoiceIsHeardWhenItSpoke) {
  const TimingCase& c = GetParam();
  const fs::path path = folder_ / "Timing.m4a";
  auto output = RecordingOutput::open(
      {.path = path, .each_voice = true, .voice_name = [](const std::string& voice) {
         return voice.empty() ? std::string("Me") : voice;
       }});
  ASSERT_TRUE(output) << output.error();
  auto queue = std::make_shared<voices::TapQueue>(voices::kTapQueueChunks);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  ScriptedVoices voices(c, queue, stop);
  Recorder recorder = start_call_recorder(std::move(*output), queue, nullptr, stop, voices.clock());
  recorder.thread.join();
  auto saved = recorder.result.get();
  ASSERT_NO_FATAL_FAILURE(expect_saved_whole(saved, path, std::uint64_t(kSeconds)));

  // The call holds every voice where it spoke; each voice's file that voice alone.
  std::map<fs::path, std::map<double, std::vector<std::pair<double, double>>>> expected;
  for (const Speech& s : c.speech) {
    const fs::path own = folder_ / "Timing voices" / ((s.voice.empty() ? "Me" : s.voice) + ".m4a");
    expected[path][s.hz].emplace_back(s.from, s.to);
    expected[own][s.hz].emplace_back(s.from, s.to);
  }
  std::set<double> all_tones;
  for (const Speech& s : c.speech) all_tones.insert(s.hz);
  for (const auto& [file, tones] : expected) {
    SCOPED_TRACE(file.filename().string());
    auto samples = test::decoded_samples(file);
    ASSERT_TRUE(samples) << "ffmpeg could not decode the file to its end";
    EXPECT_NEAR(double(samples->size()) / kRecordingRate, kSeconds, 0.05);
    for (const double hz : all_tones) {
      const auto it = tones.find(hz);
      expect_heard(*samples, hz, it == tones.end() ? kNowhere : it->second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Voices, CallRecorderTiming,
    ::testing::Values(
        TimingCase{"AVoiceThatJoinsLate", {{"", 440, 0.0, 3.0}, {"bob", 1000, 1.0, 3.0}}},
        TimingCase{"APause", {{"", 440, 0.0, 1.0}, {"", 440, 1.6, 3.0}}},
        TimingCase{"AShortPause", {{"", 440, 0.0, 1.0}, {"", 440, 1.08, 3.0}}},
        TimingCase{"AVoiceThatLeaves", {{"", 440, 0.0, 3.0}, {"bob", 1000, 0.0, 1.5}}},
        TimingCase{"TwoVoicesOverlapping", {{"", 440, 0.5, 2.0}, {"bob", 1000, 1.2, 2.8}}},
        TimingCase{"ALateJoinerDeliveredInBursts",
                   {{"", 440, 0.0, 2.9}, {"bob", 1000, 1.0, 2.4}},
                   100ms,
                   40ms}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvix_core::record
