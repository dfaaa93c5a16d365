// The synthetic device pulls 10 ms of playout every 10 ms while playing, and only then.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "api/make_ref_counted.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "brenthal/src/audio/synthetic_audio_device.h"
#include "modules/audio_device/include/audio_device_defines.h"

namespace brenthal {
namespace {

using namespace std::chrono_literals;

// Drives the synthetic audio device with a transport that counts playout requests, and checks when
// the device asks for audio and when its thread rests. The device's thread calls the transport,
// while the test thread starts and stops playout and reads the counts, so everything they share is
// atomic. The pull count only grows, so later stages compare against a value saved earlier.
// Pulling needs both Init and StartPlayout, in either order. Idleness is judged separately, from
// the kernel's context switch counters for the device's thread.
class CountingTransport : public webrtc::AudioTransport {
 public:
  std::atomic<int> pulls{0};
  std::atomic<size_t> last_samples{0}, last_channels{0}, last_rate{0}, last_bytes{0};

  int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t,
                                  uint32_t, bool, uint32_t&) override {
    return 0;
  }
  int32_t NeedMorePlayData(size_t samples, size_t bytes_per_sample, size_t channels, uint32_t rate,
                           void*, size_t& samples_out, int64_t*, int64_t*) override {
    last_samples = samples;
    last_bytes = bytes_per_sample;
    last_channels = channels;
    last_rate = rate;
    // Reports a full frame as delivered, though the buffer itself is left unwritten.
    samples_out = samples;
    // Counted last, so a test that has seen this pull also sees the format values stored above.
    ++pulls;
    return 0;
  }
  void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}
};

// Waits for a running total, not for new pulls. It polls up to 200 times at 5 ms, so it gives up
// after about a second, and returns early once the total is reached.
bool wait_for_pulls(const CountingTransport& transport, int count) {
  for (int i = 0; i < 200 && transport.pulls < count; ++i) std::this_thread::sleep_for(5ms);
  return transport.pulls >= count;
}

// Times the device's thread ("SyntheticAudioD" as the kernel shortens it) has been switched to.
std::optional<long> device_thread_switches() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "SyntheticAudioD") continue;
    std::ifstream status(task.path() / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") == std::string::npos) continue;
      // Two lines of the status file match, voluntary and nonvoluntary switches, and their sum is
      // taken; stol skips the blank after the colon.
      switches += std::stol(line.substr(line.find(':') + 1));
    }
    return switches;
  }
  return std::nullopt;
}

// Between calls the program must sleep: the timer goes when playout stops, before the first
// playout and after it, and comes back with the next.
TEST(SyntheticAudioDevice, ThreadSleepsWhileNotPlaying) {
  auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
  auto device = rtc::make_ref_counted<SyntheticAudioDevice>(*task_queues);
  CountingTransport transport;
  device->RegisterAudioCallback(&transport);
  ASSERT_EQ(device->Init(), 0);
  auto idle_switches = [] {
    std::this_thread::sleep_for(30ms);  // a stop still on its way settles
    const auto before = device_thread_switches();
    std::this_thread::sleep_for(200ms);
    const auto after = device_thread_switches();
    return before && after ? *after - *before : -1;
  };
  // A timer still ticking every 10 ms would wake the thread about 20 times in the 200 ms window,
  // so a limit of 1 tells the two apart.
  EXPECT_LE(idle_switches(), 1) << "initialised, never played";

  for (int round = 0; round < 2; ++round) {
    // The count carries over between rounds; without this base, the second round would be
    // satisfied by the first round's pulls.
    const int pulled = transport.pulls;
    device->StartPlayout();
    ASSERT_TRUE(wait_for_pulls(transport, pulled + 3)) << "round " << round;
    device->StopPlayout();
    EXPECT_LE(idle_switches(), 1) << "after playout, round " << round;
  }
  device->Terminate();
}

TEST(SyntheticAudioDevice, PullsTenMillisecondsOfStereoWhilePlaying) {
  auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
  auto device = rtc::make_ref_counted<SyntheticAudioDevice>(*task_queues);
  CountingTransport transport;
  device->RegisterAudioCallback(&transport);
  ASSERT_EQ(device->Init(), 0);
  ASSERT_EQ(device->Init(), 0);  // one queue, one tick
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(transport.pulls, 0);  // initialised but not playing

  device->StartPlayout();
  ASSERT_TRUE(wait_for_pulls(transport, 5));
  // 10 ms at 48000 Hz is 480 samples per channel; the 4 bytes cover one 16-bit sample for both
  // channels.
  EXPECT_EQ(transport.last_samples, 480u);
  EXPECT_EQ(transport.last_channels, 2u);
  EXPECT_EQ(transport.last_bytes, 4u);
  EXPECT_EQ(transport.last_rate, 48000u);

  device->StopPlayout();
  // Lets a pull already under way finish before the count is taken; the next 40 ms would hold
  // about four ticks.
  std::this_thread::sleep_for(15ms);
  const int stopped_at = transport.pulls;
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(transport.pulls, stopped_at);

  // Terminated: reports playing but pulls nothing until the next Init.
  device->Terminate();
  device->StartPlayout();
  EXPECT_TRUE(device->Playing());
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(transport.pulls, stopped_at);
  // No second StartPlayout is needed: the one made while terminated still holds, and Init alone
  // brings the pulls back.
  ASSERT_EQ(device->Init(), 0);
  EXPECT_TRUE(wait_for_pulls(transport, stopped_at + 2));
  device->Terminate();
}

TEST(SyntheticAudioDevice, StartBeforeInitPullsOnlyAfterInit) {
  auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
  auto device = rtc::make_ref_counted<SyntheticAudioDevice>(*task_queues);
  CountingTransport transport;
  device->RegisterAudioCallback(&transport);
  device->StartPlayout();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(transport.pulls, 0);
  device->Init();
  EXPECT_TRUE(wait_for_pulls(transport, 1));

  webrtc::AudioDeviceModule::AudioLayer layer;
  device->ActiveAudioLayer(&layer);
  EXPECT_EQ(layer, 10);
  // An arbitrary starting value: finding it again shows that the call succeeds without writing a
  // delay.
  uint16_t delay = 77;
  EXPECT_EQ(device->PlayoutDelay(&delay), 0);
  EXPECT_EQ(delay, 77);
}

}  // namespace
}  // namespace brenthal
