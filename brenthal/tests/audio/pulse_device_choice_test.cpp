// The platform audio device's choice of microphone on the test session's PulseAudio server:
// two sources made here stand for two microphones, one of them giving a tone.
// The device records the chosen one and switches while it records; a chosen microphone that
// goes away gives way to the default, said once, and is used again when it comes back; one
// that cannot be opened at all is reported so.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brenthal/src/audio/capture_switches.h"
#include "brenthal/src/audio/pulse_audio_device.h"
#include "brenthal/src/audio/pulse_device_choice.h"
#include "brenthal/src/audio/pulse_device_monitor.h"
#include "brenthal/src/audio/pulse_devices.h"
#include "modules/audio_device/include/audio_device_defines.h"

extern char** environ;

namespace brenthal {
namespace {

using namespace std::chrono_literals;
using Kind = AudioDeviceReport::Kind;

// The test sources hand out their audio in blocks of a second or two (they keep no low
// latency): whether a tone is heard takes a few seconds of listening.
constexpr auto kListen = 3s;

// Runs pactl with `args`; its first line of output.
std::optional<std::string> pactl(std::vector<std::string> args) {
  args.insert(args.begin(), "pactl");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "pactl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text.substr(0, text.find('\n'));
}

// A source of the test's own: a loud 440 Hz tone (module-sine-source) or silence
// (module-null-source). Unloaded with the object, or before by `unload`.
class TestSource {
 public:
  TestSource(std::string name, bool tone) : name_(std::move(name)), tone_(tone) { load(); }
  ~TestSource() { unload(); }
  void load() {
    module_ = tone_ ? pactl({"load-module", "module-sine-source", "source_name=" + name_,
                             "rate=48000", "frequency=440"})
                    : pactl({"load-module", "module-null-source", "source_name=" + name_,
                             "rate=48000"});
  }
  void unload() {
    if (module_) (void)pactl({"unload-module", *module_});
    module_.reset();
  }
  [[nodiscard]] bool loaded() const { return module_.has_value(); }
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string name_;
  bool tone_;
  std::optional<std::string> module_;
};

// A null sink of the test's own, named and described by `name`.
class NullSink {
 public:
  explicit NullSink(std::string name) : name_(std::move(name)) {
    module_ = pactl({"load-module", "module-null-sink", "sink_name=" + name_, "rate=48000",
                     "sink_properties=device.description=" + name_});
  }
  ~NullSink() {
    if (module_) (void)pactl({"unload-module", *module_});
  }
  [[nodiscard]] bool loaded() const { return module_.has_value(); }

 private:
  std::string name_;
  std::optional<std::string> module_;
};

// The loudest sample of the frames recorded lately.
class LevelMeter : public webrtc::AudioTransport {
 public:
  std::atomic<int> loudest{0};
  std::atomic<int> frames{0};
  int32_t RecordedDataIsAvailable(const void* audio, size_t samples, size_t, size_t channels,
                                  uint32_t, uint32_t, int32_t, uint32_t, bool,
                                  uint32_t&) override {
    const auto* begin = static_cast<const int16_t*>(audio);
    int peak = 0;
    for (size_t i = 0; i < samples * channels; ++i) peak = std::max(peak, std::abs(int{begin[i]}));
    loudest = std::max(loudest.load(), peak);
    ++frames;
    return 0;
  }
  int32_t NeedMorePlayData(size_t, size_t, size_t, uint32_t, void*, size_t&, int64_t*,
                           int64_t*) override {
    return 0;
  }
  void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}
  // The loudest sample of what is recorded within `limit` from now, after `settle`.
  int listen(std::chrono::milliseconds settle, std::chrono::milliseconds limit) {
    std::this_thread::sleep_for(settle);
    loudest = 0;
    std::this_thread::sleep_for(limit);
    return loudest;
  }
};

class Reports {
 public:
  Reports() : id_(PulseDeviceChoice::instance().watch([this](const AudioDeviceReport& r) {
      std::lock_guard lock(mutex_);
      if (r.direction == AudioDirection::Capture) seen_.push_back(r);
    })) {}
  ~Reports() { PulseDeviceChoice::instance().unwatch(id_); }
  // Waits for the `times`th report of `kind` about `device`.
  bool wait_for(Kind kind, const std::optional<std::string>& device, int times = 1) {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms))
      if (count(kind, device) >= times) return true;
    return false;
  }
  int count(Kind kind, const std::optional<std::string>& device) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const auto& r) {
      return r.kind == kind && r.device == device;
    }));
  }

 private:
  std::mutex mutex_;
  std::vector<AudioDeviceReport> seen_;
  const std::uint64_t id_;
};

class PulseDeviceChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!list_pulse_devices()) GTEST_SKIP() << "no PulseAudio server in this session";
    const std::string tag = std::to_string(getpid());
    loud_.emplace("orvix_choice_loud_" + tag, true);
    quiet_.emplace("orvix_choice_quiet_" + tag, false);
    if (!loud_->loaded() || !quiet_->loaded()) GTEST_SKIP() << "pactl cannot load test sources";
  }
  void TearDown() override {
    PulseDeviceChoice::instance().choose(AudioDirection::Capture, std::nullopt);
    if (device_) {
      device_->StopRecording();
      device_->Terminate();
    }
  }
  void start_recording() {
    device_ = create_pulse_audio_device(std::make_shared<CaptureSwitches>());
    ASSERT_EQ(device_->Init(), 0);
    device_->RegisterAudioCallback(&meter_);
    ASSERT_EQ(device_->InitRecording(), 0);
    ASSERT_EQ(device_->StartRecording(), 0);
  }

  std::optional<TestSource> loud_;
  std::optional<TestSource> quiet_;
  LevelMeter meter_;
  rtc::scoped_refptr<webrtc::AudioDeviceModule> device_;
};

TEST_F(PulseDeviceChoiceTest, RecordsTheChosenMicrophoneAndSwitchesWhileRecording) {
  Reports reports;
  auto& choice = PulseDeviceChoice::instance();
  choice.choose(AudioDirection::Capture, quiet_->name());
  start_recording();
  ASSERT_TRUE(reports.wait_for(Kind::Opened, quiet_->name()));
  EXPECT_LT(meter_.listen(300ms, kListen), 100) << "the other microphone's tone was heard";

  choice.choose(AudioDirection::Capture, loud_->name());
  ASSERT_TRUE(reports.wait_for(Kind::Opened, loud_->name()));
  EXPECT_GT(meter_.listen(300ms, kListen), 5000)
      << "the chosen microphone's tone was not heard; frames " << meter_.frames;

  choice.choose(AudioDirection::Capture, quiet_->name());
  ASSERT_TRUE(reports.wait_for(Kind::Opened, quiet_->name(), 2));
  EXPECT_LT(meter_.listen(300ms, kListen), 100);
}

TEST_F(PulseDeviceChoiceTest, AMicrophoneThatGoesGivesWayToTheDefaultOnceAndIsUsedWhenBack) {
  // The device lists are watched, as in a call: that is how a device's return is noticed.
  PulseDeviceMonitor monitor([](const std::optional<PulseDeviceLists>&) {});
  Reports reports;
  PulseDeviceChoice::instance().choose(AudioDirection::Capture, loud_->name());
  start_recording();
  ASSERT_TRUE(reports.wait_for(Kind::Opened, loud_->name()));

  loud_->unload();
  ASSERT_TRUE(reports.wait_for(Kind::MovedToDefault, loud_->name()));
  // Other devices coming and going meanwhile do not say it again.
  { NullSink other("orvix_choice_other_" + std::to_string(getpid())); }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(reports.count(Kind::MovedToDefault, loud_->name()), 1);

  loud_->load();
  ASSERT_TRUE(loud_->loaded());
  ASSERT_TRUE(reports.wait_for(Kind::Opened, loud_->name())) << "not used again when back";
  EXPECT_GT(meter_.listen(300ms, kListen), 5000);
}

TEST_F(PulseDeviceChoiceTest, AMicrophoneThatCannotBeOpenedIsReported) {
  // PULSE_SOURCE naming nothing: not even the default opens.
  const char* before = std::getenv("PULSE_SOURCE");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("PULSE_SOURCE", "orvix_no_such_source", 1);
  Reports reports;
  PulseDeviceChoice::instance().choose(AudioDirection::Capture, "orvix_no_such_source_either");
  start_recording();
  const bool moved = reports.wait_for(Kind::MovedToDefault, "orvix_no_such_source_either");
  const bool failed = reports.wait_for(Kind::CannotOpen, "orvix_no_such_source_either");
  // A microphone chosen now is opened at once, without waiting for the next try.
  PulseDeviceChoice::instance().choose(AudioDirection::Capture, quiet_->name());
  const bool opened = reports.wait_for(Kind::Opened, quiet_->name());
  if (saved) setenv("PULSE_SOURCE", saved->c_str(), 1); else unsetenv("PULSE_SOURCE");
  EXPECT_TRUE(moved);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(opened);
}

TEST(PulseDeviceMonitor, HandsOnTheListsWhenDevicesComeAndGo) {
  if (!list_pulse_devices()) GTEST_SKIP() << "no PulseAudio server in this session";
  std::mutex mutex;
  std::vector<PulseDeviceLists> seen;
  PulseDeviceMonitor monitor([&](const std::optional<PulseDeviceLists>& lists) {
    std::lock_guard lock(mutex);
    if (lists) seen.push_back(*lists);
  });
  const std::string name = "orvix_monitor_" + std::to_string(getpid());
  auto has_sink = [&](bool wanted) {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
      std::lock_guard lock(mutex);
      if (seen.empty()) continue;
      const auto& sinks = seen.back().sinks;
      const bool there = std::any_of(sinks.begin(), sinks.end(), [&](const PulseDevice& d) {
        return d.name == name && d.description == name;
      });
      if (there == wanted) return true;
    }
    return false;
  };
  ASSERT_TRUE(has_sink(false));
  {
    NullSink sink(name);
    ASSERT_TRUE(sink.loaded());
    EXPECT_TRUE(has_sink(true)) << "a new sink was not listed by its description";
  }
  EXPECT_TRUE(has_sink(false)) << "a removed sink stayed listed";
  std::lock_guard lock(mutex);
  // Monitors of sinks are no microphones.
  for (const auto& source : seen.back().sources) EXPECT_EQ(source.name.find(".monitor"), std::string::npos);
}

}  // namespace
}  // namespace brenthal
