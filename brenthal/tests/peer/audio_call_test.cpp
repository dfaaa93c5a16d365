// Speech over a loopback call: an Opus track fed from a file made with espeak-ng reaches the
// other side's audio sink at speech level, through the synthetic playout pull, and its packets
// leave from libwebrtc's worker thread, with no send-side threads of their own.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/source/audio_source.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/testing/loopback_harness.h"

extern char** environ;

namespace brenthal::testing {
namespace {

// Runs a program with its arguments (no shell); true when it exits with 0.
bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 48 kHz mono 16-bit speech, or nothing when the tools are missing.
std::vector<int16_t> make_speech(const std::filesystem::path& dir) {
  auto wav = (dir / "speech.wav").string();
  auto raw = (dir / "speech.raw").string();
  if (!run({"espeak-ng", "-w", wav, "hello from the other side"})) return {};
  if (!run({"sox", wav, "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
            raw}))
    return {};
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The names of this process's threads (as the kernel keeps them: at most 15 characters).
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

class LevelMeter : public AudioSinkObserver {
 public:
  void on_data(std::span<const int16_t> samples, int32_t rate, size_t channels, size_t) override {
    double sum = 0;
    for (auto s : samples) sum += static_cast<double>(s) * s;
    double rms = samples.empty() ? 0 : std::sqrt(sum / samples.size());
    if (rate == 48000 && channels == 1 && rms > 300) ++loud_chunks;
    ++chunks;
  }
  std::atomic<int> chunks{0};
  std::atomic<int> loud_chunks{0};
};

TEST(AudioCall, OpusSpeechReachesTheRemoteSink) {
  auto dir = std::filesystem::temp_directory_path() / ("orvix-audio-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto speech = make_speech(dir);
  std::filesystem::remove_all(dir);
  if (speech.empty()) GTEST_SKIP() << "espeak-ng or sox is missing";

  LoopbackPair loop;
  AudioSource source;
  auto track = loop.factory->create_audio_track("microphone", source);
  ASSERT_TRUE(track);
  auto sender =
      loop.a->add_transceiver(track, {.direction = 1, .stream_ids = {"mic"}, .send_encodings = {}});
  ASSERT_TRUE(sender.has_value()) << sender.error();
  ASSERT_TRUE(loop.negotiate());
  ASSERT_TRUE(loop.b_events->log.wait_for("track"));
  auto remote =
      std::dynamic_pointer_cast<AudioTrack>(loop.b_events->tracks().front()->receiver()->track());
  ASSERT_TRUE(remote);
  auto meter = std::make_shared<LevelMeter>();
  auto sink = new_native_audio_sink(std::make_unique<AudioSinkWrapper>(meter), 48000, 1);
  remote->add_sink(sink);
  ASSERT_TRUE(loop.wait_connected());

  // Feed in real time, 10 ms at a time, until the far side has heard a few loud chunks.
  auto next = std::chrono::steady_clock::now();
  for (size_t at = 0; at + 480 <= speech.size() && meter->loud_chunks < 20; at += 480) {
    source.capture_frame(std::span(speech).subspan(at, 480), 48000, 1, 480);
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  EXPECT_GE(meter->loud_chunks, 20) << "chunks heard: " << meter->chunks;
  // The transport controller and the pacer of the sending side run on the worker thread: each
  // on a task queue of its own, they add two thread hops to every packet.
  for (const auto& name : thread_names()) {
    EXPECT_NE(name, "rtp_send_contro");
    EXPECT_NE(name, "TaskQueuePacedS");
  }

  // The call used Opus, not the 8 kHz fallback.
  auto stats = nlohmann::json::parse(get_stats_now(*loop.a), nullptr, false);
  std::string codec;
  for (const auto& entry : stats)
    if (entry.value("type", "") == "codec") codec += entry.value("mimeType", "") + " ";
  EXPECT_NE(codec.find("audio/opus"), std::string::npos) << codec;
  EXPECT_EQ(codec.find("audio/PCMU"), std::string::npos) << codec;
  remote->remove_sink(sink);
}

}  // namespace
}  // namespace brenthal::testing
