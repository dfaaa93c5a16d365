// The PulseAudio device against the test session's null sink: devices are listed, playout
// pulls 10 ms frames on its own thread, and capture never waits for playout.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "brenthal/src/audio/capture_switches.h"
#include "brenthal/src/audio/pulse_audio_device.h"
#include "brenthal/src/audio/pulse_devices.h"
#include "brenthal/src/runtime/task_batch.h"
#include "modules/audio_device/include/audio_device_defines.h"

namespace brenthal {
namespace {

using namespace std::chrono_literals;

class PullCounter : public webrtc::AudioTransport {
 public:
  std::atomic<int> pulls{0};
  int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t,
                                  uint32_t, bool, uint32_t&) override {
    return 0;
  }
  int32_t NeedMorePlayData(size_t samples, size_t, size_t channels, uint32_t rate, void* data,
                           size_t& samples_out, int64_t*, int64_t*) override {
    std::memset(data, 0, samples * channels * 2);
    samples_out = samples;
    if (samples == 480 && rate == 48000) ++pulls;
    return 0;
  }
  void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}
};

TEST(PulseAudioDevice, PlaysOutToTheNullSink) {
  auto lists = list_pulse_devices();
  if (!lists) GTEST_SKIP() << "no PulseAudio server in this session";
  EXPECT_FALSE(lists->sinks.empty());

  auto device = create_pulse_audio_device(std::make_shared<CaptureSwitches>());
  ASSERT_EQ(device->Init(), 0);
  // Index 0 is the server's default device, which libwebrtc opens when nothing was chosen; the
  // listed sinks follow.
  EXPECT_EQ(device->PlayoutDevices(), static_cast<int16_t>(lists->sinks.size() + 1));
  char name[webrtc::kAdmMaxDeviceNameSize] = {};
  char guid[webrtc::kAdmMaxGuidSize] = {};
  EXPECT_EQ(device->PlayoutDeviceName(0, name, guid), 0);
  EXPECT_EQ(std::string(guid), "");
  EXPECT_EQ(device->PlayoutDeviceName(1, name, guid), 0);
  EXPECT_EQ(std::string(guid), lists->sinks[0].name);
  EXPECT_EQ(device->PlayoutDeviceName(static_cast<uint16_t>(lists->sinks.size() + 1), name, guid),
            -1);
  EXPECT_EQ(device->SetPlayoutDevice(uint16_t{1}), 0);
  EXPECT_EQ(device->SetPlayoutDevice(uint16_t{999}), -1);
  EXPECT_EQ(device->SetPlayoutDevice(uint16_t{0}), 0);

  PullCounter counter;
  device->RegisterAudioCallback(&counter);
  ASSERT_EQ(device->InitPlayout(), 0);
  ASSERT_EQ(device->StartPlayout(), 0);
  // The server's first request (its 40 ms target less one 10 ms request) is filled at once; the
  // null sink then takes audio in its own (large) blocks, so only the first fill is waited for.
  // A sanitizer build runs the stream's thread several times slower: it has up to 5 s.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kPolls = 1000;
#else
  constexpr int kPolls = 200;
#endif
  for (int i = 0; i < kPolls && counter.pulls < 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(counter.pulls, 3);
  EXPECT_TRUE(device->Playing());
  device->StopPlayout();
  EXPECT_FALSE(device->Playing());
  device->Terminate();
}

// Holds the fifth playout frame until released, and counts captured frames meanwhile (and
// those handed on outside a task batch). The four frames before it fill the stream's 40 ms
// buffer and start it: the null sink runs, and its monitor (the session's default source)
// records, only while a stream plays on it.
class StuckPlayout : public webrtc::AudioTransport {
 public:
  explicit StuckPlayout(const CaptureSwitches& switches) : switches_(switches) {}
  std::atomic<int> recorded{0};
  std::atomic<int> recorded_outside_a_batch{0};
  std::atomic<int> recorded_said_wrongly{0};  // digital silence or not
  std::atomic<bool> playout_stuck{false};

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int32_t RecordedDataIsAvailable(const void* audio, size_t samples, size_t, size_t channels,
                                  uint32_t rate, uint32_t, int32_t, uint32_t, bool,
                                  uint32_t&) override {
    if (samples == 480 && rate == 48000) ++recorded;
    if (!TaskBatch::open_here()) ++recorded_outside_a_batch;
    // Mostly digital silence (the monitor of a null sink playing silence; tests running beside
    // this one may play on it too).
    const auto* begin = static_cast<const int16_t*>(audio);
    const bool silent =
        std::all_of(begin, begin + samples * channels, [](int16_t s) { return s == 0; });
    if (silent != switches_.captured_silence()) ++recorded_said_wrongly;
    return 0;
  }
  int32_t NeedMorePlayData(size_t samples, size_t, size_t channels, uint32_t, void* data,
                           size_t& samples_out, int64_t*, int64_t*) override {
    std::memset(data, 0, samples * channels * 2);
    samples_out = samples;
    if (++pulls_ < 5) return 0;
    playout_stuck = true;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return released_; });
    return 0;
  }
  void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const CaptureSwitches& switches_;
  bool released_ = false;
  int pulls_ = 0;  // playout thread
};

TEST(PulseAudioDevice, CaptureGoesOnWhilePlayoutIsInsideAFrame) {
  if (!list_pulse_devices()) GTEST_SKIP() << "no PulseAudio server in this session";
  auto switches = std::make_shared<CaptureSwitches>();
  auto device = create_pulse_audio_device(switches);
  ASSERT_EQ(device->Init(), 0);
  StuckPlayout transport(*switches);
  device->RegisterAudioCallback(&transport);
  ASSERT_EQ(device->InitPlayout(), 0);
  ASSERT_EQ(device->StartPlayout(), 0);
  for (int i = 0; i < 1000 && !transport.playout_stuck; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(transport.playout_stuck);

  ASSERT_EQ(device->InitRecording(), 0);
  ASSERT_EQ(device->StartRecording(), 0);
  // The monitor hands out audio in the null sink's large blocks: allow a few seconds.
  for (int i = 0; i < 1000 && transport.recorded < 5; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(transport.recorded, 5);
  // Each read's frames reach libwebrtc inside one batch: the encoder gets them in one task.
  EXPECT_EQ(transport.recorded_outside_a_batch, 0);
  // And whether each frame is digital silence is said before libwebrtc processes it.
  EXPECT_EQ(transport.recorded_said_wrongly, 0);

  transport.release();
  device->StopRecording();
  device->StopPlayout();
  device->Terminate();
}

}  // namespace
}  // namespace brenthal
