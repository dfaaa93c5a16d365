#include "brenthal/src/audio/pulse_audio_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "api/make_ref_counted.h"
#include "brenthal/src/audio/capture_switches.h"
#include "brenthal/src/audio/pulse_device_choice.h"
#include "brenthal/src/audio/pulse_devices.h"
#include "brenthal/src/audio/pulse_stream.h"
#include "modules/audio_device/include/audio_device_default.h"
#include "modules/audio_processing/agc2/cpu_features.h"
#include "modules/audio_processing/agc2/vad_wrapper.h"
#include "rtc_base/logging.h"
#include "rtc_base/platform_thread_types.h"

namespace brenthal {
namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kFrames = kRate / 100;                        // 10 ms
// How often the voice detector starts afresh, as libwebrtc's gain controller does with its own.
constexpr int kVadResetPeriodMs = 1500;
// Playout is asked for two frames at a time, each request written as one block: with
// ADJUST_LATENCY the server sets the sink's latency to half of what the target leaves over twice
// the request size, so the target grows with the request to keep the sink at 10 ms (a target
// at twice the request would shrink the sink's latency to its minimum and make it render, and
// wake everyone, in slices of a millisecond). The server then keeps about 50 ms and wakes the
// playout thread 50 times a second instead of 100.
// Capture is delivered two frames at a time: Opus sends 20 ms packets, so a packet leaves no
// later than with a frame a wake-up, and the capture thread wakes half as often (the echo
// canceller takes the pair back to back).
constexpr size_t kPlayoutTargetFrames = 6;
constexpr size_t kPlayoutFramesPerRequest = 2;
constexpr size_t kCaptureFramesPerDelivery = 2;

// After a stream was lost, the wait before the same device is opened again, so that a server
// that keeps dropping streams is not asked again at once, forever.
constexpr auto kReopenPause = std::chrono::milliseconds(200);

// One direction (capture or playout): its chosen device and the thread that moves audio.
struct Direction {
  explicit Direction(AudioDirection which) : which(which) {}
  const AudioDirection which;
  // Chosen by libwebrtc's index (SetRecordingDevice, SetPlayoutDevice): the server's device
  // name, none = the choice of PulseDeviceChoice (the system default unless the user chose).
  std::optional<std::string> device;
  size_t channels = 2;
  bool initialized = false;
  std::atomic<bool> running{false};
  std::thread thread;
  PulseStreamLoop stream;
  // Held for each whole frame of this direction only, so that capture and playout never wait
  // for each other and control calls never wait for more than one frame.
  std::mutex callback_mutex;
  webrtc::AudioTransport* callback = nullptr;  // guarded by callback_mutex
  // Wakes a thread that waits for a device to open: a new choice, new devices, or the stop.
  std::mutex wake_mutex;
  std::condition_variable woken;
  bool wake_pending = false;  // guarded by wake_mutex

  void wake() {
    stream.restart();
    {
      std::lock_guard lock(wake_mutex);
      wake_pending = true;
    }
    woken.notify_all();
  }
  // Waits until woken or `limit` passed; false when the direction stopped.
  bool wait_for_wake(std::chrono::milliseconds limit) {
    std::unique_lock lock(wake_mutex);
    woken.wait_for(lock, limit, [&] { return wake_pending || !running.load(); });
    wake_pending = false;
    return running.load();
  }
};

class PulseAudioDevice
    : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
 public:
  explicit PulseAudioDevice(std::shared_ptr<CaptureSwitches> switches)
      : switches_(std::move(switches)),
        waker_(PulseDeviceChoice::instance().add_waker([this](AudioDirection which) {
          (which == AudioDirection::Capture ? capture_ : playout_).wake();
        })) {}
  ~PulseAudioDevice() override {
    PulseDeviceChoice::instance().remove_waker(waker_);
    Terminate();
  }

  int32_t ActiveAudioLayer(AudioLayer* layer) const override {
    *layer = kLinuxPulseAudio;
    return 0;
  }
  // Waits for a capture and a playout frame in progress, so that the old callback is never
  // used after this returns.
  int32_t RegisterAudioCallback(webrtc::AudioTransport* callback) override {
    std::scoped_lock lock(playout_.callback_mutex, capture_.callback_mutex);
    playout_.callback = callback;
    capture_.callback = callback;
    return 0;
  }
  int32_t Init() override {
    auto lists = list_pulse_devices();
    if (!lists) return -1;
    std::lock_guard lock(mutex_);
    lists_ = std::move(*lists);
    initialized_ = true;
    return 0;
  }
  int32_t Terminate() override {
    StopPlayout();
    StopRecording();
    std::lock_guard lock(mutex_);
    initialized_ = false;
    return 0;
  }
  bool Initialized() const override {
    std::lock_guard lock(mutex_);
    return initialized_;
  }

  // Devices are numbered as libwebrtc numbers them on Linux, which opens index 0 when nothing
  // was chosen: 0 is the server's default device (it follows the user's choice in the sound
  // settings, and PULSE_SINK / PULSE_SOURCE), the listed devices follow from 1.
  int16_t PlayoutDevices() override {
    std::lock_guard lock(mutex_);
    return static_cast<int16_t>(lists_.sinks.size() + 1);
  }
  int16_t RecordingDevices() override {
    std::lock_guard lock(mutex_);
    return static_cast<int16_t>(lists_.sources.size() + 1);
  }
  int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                            char guid[webrtc::kAdmMaxGuidSize]) override {
    std::lock_guard lock(mutex_);
    return copy_name(lists_.sinks, index, name, guid);
  }
  int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override {
    std::lock_guard lock(mutex_);
    return copy_name(lists_.sources, index, name, guid);
  }
  int32_t SetPlayoutDevice(uint16_t index) override {
    return choose(playout_, &PulseDeviceLists::sinks, index);
  }
  int32_t SetPlayoutDevice(WindowsDeviceType) override {
    return choose(playout_, &PulseDeviceLists::sinks, kDefaultIndex);
  }
  int32_t SetRecordingDevice(uint16_t index) override {
    return choose(capture_, &PulseDeviceLists::sources, index);
  }
  int32_t SetRecordingDevice(WindowsDeviceType) override {
    return choose(capture_, &PulseDeviceLists::sources, kDefaultIndex);
  }

  int32_t PlayoutIsAvailable(bool* available) override { return answer(available, true); }
  int32_t RecordingIsAvailable(bool* available) override { return answer(available, true); }
  int32_t InitPlayout() override {
    playout_.initialized = true;
    return 0;
  }
  bool PlayoutIsInitialized() const override { return playout_.initialized; }
  int32_t InitRecording() override {
    capture_.initialized = true;
    return 0;
  }
  bool RecordingIsInitialized() const override { return capture_.initialized; }

  int32_t StartPlayout() override { return start(playout_, &PulseAudioDevice::playout_loop); }
  int32_t StopPlayout() override { return stop(playout_); }
  bool Playing() const override { return playout_.running.load(); }
  int32_t StartRecording() override { return start(capture_, &PulseAudioDevice::capture_loop); }
  int32_t StopRecording() override { return stop(capture_); }
  bool Recording() const override { return capture_.running.load(); }

  bool SpeakerIsInitialized() const override { return true; }
  bool MicrophoneIsInitialized() const override { return true; }
  int32_t SpeakerVolumeIsAvailable(bool* a) override { return answer(a, false); }
  int32_t MicrophoneVolumeIsAvailable(bool* a) override { return answer(a, false); }
  int32_t SpeakerMuteIsAvailable(bool* a) override { return answer(a, false); }
  int32_t MicrophoneMuteIsAvailable(bool* a) override { return answer(a, false); }
  int32_t SetSpeakerVolume(uint32_t) override { return -1; }
  int32_t SpeakerVolume(uint32_t*) const override { return -1; }
  int32_t MaxSpeakerVolume(uint32_t*) const override { return -1; }
  int32_t MinSpeakerVolume(uint32_t*) const override { return -1; }
  int32_t SetMicrophoneVolume(uint32_t) override { return -1; }
  int32_t MicrophoneVolume(uint32_t*) const override { return -1; }
  int32_t MaxMicrophoneVolume(uint32_t*) const override { return -1; }
  int32_t MinMicrophoneVolume(uint32_t*) const override { return -1; }
  int32_t SetSpeakerMute(bool) override { return -1; }
  int32_t SpeakerMute(bool*) const override { return -1; }
  int32_t SetMicrophoneMute(bool) override { return -1; }
  int32_t MicrophoneMute(bool*) const override { return -1; }

  int32_t StereoPlayoutIsAvailable(bool* a) const override { return answer(a, true); }
  int32_t SetStereoPlayout(bool enable) override {
    playout_.channels = enable ? 2 : 1;
    return 0;
  }
  int32_t StereoPlayout(bool* enabled) const override {
    return answer(enabled, playout_.channels == 2);
  }
  int32_t StereoRecordingIsAvailable(bool* a) const override { return answer(a, true); }
  int32_t SetStereoRecording(bool enable) override {
    capture_.channels = enable ? 2 : 1;
    return 0;
  }
  int32_t StereoRecording(bool* enabled) const override {
    return answer(enabled, capture_.channels == 2);
  }
  int32_t PlayoutDelay(uint16_t* delay_ms) const override {
    *delay_ms = playout_delay_ms_.load();
    return 0;
  }
  bool BuiltInAECIsAvailable() const override { return false; }
  bool BuiltInAGCIsAvailable() const override { return false; }
  bool BuiltInNSIsAvailable() const override { return false; }
  int32_t EnableBuiltInAEC(bool) override { return -1; }
  int32_t EnableBuiltInAGC(bool) override { return -1; }
  int32_t EnableBuiltInNS(bool) override { return -1; }

 private:
  static int32_t answer(bool* out, bool value) {
    *out = value;
    return 0;
  }

  static int32_t copy_name(const std::vector<PulseDevice>& devices, uint16_t index,
                           char name[webrtc::kAdmMaxDeviceNameSize],
                           char guid[webrtc::kAdmMaxGuidSize]) {
    if (index > devices.size()) return -1;
    if (index == kDefaultIndex) {
      std::snprintf(name, webrtc::kAdmMaxDeviceNameSize, "%s", "Default");
      if (guid) guid[0] = '\0';
      return 0;
    }
    const PulseDevice& device = devices[index - 1];
    std::snprintf(name, webrtc::kAdmMaxDeviceNameSize, "%s", device.description.c_str());
    if (guid) std::snprintf(guid, webrtc::kAdmMaxGuidSize, "%s", device.name.c_str());
    return 0;
  }

  static constexpr uint16_t kDefaultIndex = 0;
  // The server's name of device `index` (checked by the caller); none for the default device.
  static std::optional<std::string> device_name(const std::vector<PulseDevice>& devices,
                                                uint16_t index) {
    if (index == kDefaultIndex) return std::nullopt;
    return devices[index - 1].name;
  }

  // Chooses device `index` of the `list` (kDefaultIndex: the default) for `direction`.
  int32_t choose(Direction& direction, std::vector<PulseDevice> PulseDeviceLists::*list,
                 uint16_t index) {
    std::lock_guard lock(mutex_);
    const std::vector<PulseDevice>& devices = lists_.*list;
    if (index > devices.size()) return -1;
    direction.device = device_name(devices, index);
    return 0;
  }

  // Starts `direction`'s thread, running `loop`, unless it runs already.
  int32_t start(Direction& direction, void (PulseAudioDevice::*loop)()) {
    if (direction.running.exchange(true)) return 0;
    direction.stream.reset();
    direction.thread = std::thread([this, loop] { (this->*loop)(); });
    return 0;
  }

  int32_t stop(Direction& direction) {
    direction.running.store(false);
    direction.stream.stop();
    {
      std::lock_guard lock(direction.wake_mutex);
      direction.wake_pending = true;
    }
    direction.woken.notify_all();
    if (direction.thread.joinable()) direction.thread.join();
    direction.initialized = false;
    return 0;
  }

  std::optional<std::string> chosen_device(const Direction& direction) const {
    {
      std::lock_guard lock(mutex_);
      if (direction.device) return direction.device;
    }
    return PulseDeviceChoice::instance().chosen(direction.which);
  }

  // Runs a direction's stream until it is stopped: on the chosen device; when that cannot be
  // opened or goes away, on the system default until the choice or the devices change; when not
  // even the default opens, on nothing until then. Each change is reported once.
  // `run_once(device, on_open, on_moved)` runs one stream.
  template <typename RunOnce>
  void keep_running(Direction& direction, const RunOnce& run_once) {
    auto& choice = PulseDeviceChoice::instance();
    bool on_default = false;
    std::optional<AudioDeviceReport> last;
    // The device last said to be gone: said once, until it is used again.
    std::optional<std::string> said_gone;
    auto report = [&](AudioDeviceReport::Kind kind, std::optional<std::string> device) {
      AudioDeviceReport next{direction.which, kind, std::move(device)};
      if (last && last->kind == next.kind && last->device == next.device) return;
      if (kind == AudioDeviceReport::Kind::MovedToDefault) {
        if (said_gone == next.device) return;
        said_gone = next.device;
      } else if (kind == AudioDeviceReport::Kind::Opened && next.device && said_gone == next.device) {
        said_gone.reset();
      }
      last = next;
      choice.report(next);
    };
    while (direction.running.load()) {
      const std::optional<std::string> chosen = chosen_device(direction);
      const std::optional<std::string> device = on_default ? std::nullopt : chosen;
      auto on_open = [&] { report(AudioDeviceReport::Kind::Opened, device); };
      // The server moves a stream whose device went away to its default (PulseAudio and
      // PipeWire both do): the stream goes on there, and it is said as for a device lost.
      auto on_moved = [&](const char* now) {
        if (device && *device != now) report(AudioDeviceReport::Kind::MovedToDefault, device);
      };
      const auto end = run_once(device, on_open, on_moved);
      using End = PulseStreamLoop::End;
      if (end == End::Stopped) break;
      if (end == End::Restarted) {
        on_default = false;
        continue;
      }
      if (device) {
        on_default = true;
        report(AudioDeviceReport::Kind::MovedToDefault, device);
        continue;
      }
      if (end == End::Lost) {
        if (!direction.wait_for_wake(kReopenPause)) break;
        continue;
      }
      report(AudioDeviceReport::Kind::CannotOpen, chosen);
      // Nothing to open: tried again when the choice or the devices change, or the server
      // comes (it says nothing to a program that is not connected).
      if (!direction.wait_for_wake(std::chrono::seconds(5))) break;
      on_default = false;
    }
  }

  void playout_loop() {
    rtc::SetCurrentThreadName("orvix-playout");
    const size_t channels = playout_.channels;
    auto fill = [this, channels](std::span<int16_t> frame) {
      size_t samples_out = 0;
      int64_t elapsed_ms = -1, ntp_ms = -1;
      // audio thread: no allocation, no lock the UI can hold, no logging above trace.
      std::lock_guard lock(playout_.callback_mutex);
      if (playout_.callback)
        playout_.callback->NeedMorePlayData(kFrames, 2 * channels, channels, kRate, frame.data(),
                                            samples_out, &elapsed_ms, &ntp_ms);
      else
        std::fill(frame.begin(), frame.end(), 0);
    };
    auto latency = [this](uint64_t usec) {
      playout_delay_ms_.store(static_cast<uint16_t>(std::min<uint64_t>(usec / 1000, 1000)));
    };
    keep_running(playout_, [&](const std::optional<std::string>& device, const auto& on_open,
                               const auto& on_moved) {
      return playout_.stream.run_playout(device,
                                         {.rate = kRate,
                                          .channels = channels,
                                          .frame_samples = kFrames,
                                          .target_frames = kPlayoutTargetFrames,
                                          .fragment_frames = kPlayoutFramesPerRequest},
                                         "playout", fill, latency, on_open, on_moved);
    });
  }

  void capture_loop() {
    rtc::SetCurrentThreadName("orvix-capture");
    const size_t channels = capture_.channels;
    webrtc::VoiceActivityDetectorWrapper vad(kVadResetPeriodMs, webrtc::GetAvailableCpuFeatures(),
                                             kRate);
    std::array<float, kFrames> mono{};
    std::array<int16_t, kFrames * 2> silence{};
    auto on_frame = [&](std::span<const int16_t> frame) {
      // audio thread: no allocation, no lock the UI can hold, no logging above trace.
      if (auto voice = switches_->voice()) {
        for (size_t i = 0; i < kFrames; ++i) mono[i] = frame[i * channels];
        const float* view[1] = {mono.data()};
        voice->speech_probability(vad.Analyze(webrtc::AudioFrameView<const float>(view, 1, kFrames)));
      }
      const int16_t* samples = switches_->silenced() ? silence.data() : frame.data();
      switches_->set_captured_silence(std::all_of(samples, samples + kFrames * channels,
                                       [](int16_t sample) { return sample == 0; }));
      uint32_t new_level = 0;
      std::lock_guard lock(capture_.callback_mutex);
      if (capture_.callback)
        capture_.callback->RecordedDataIsAvailable(samples, kFrames, 2 * channels, channels, kRate,
                                                   playout_delay_ms_.load() + 10, 0, 0, false,
                                                   new_level);
    };
    keep_running(capture_, [&](const std::optional<std::string>& device, const auto& on_open,
                               const auto& on_moved) {
      return capture_.stream.run_capture(device,
                                         {.rate = kRate,
                                          .channels = channels,
                                          .frame_samples = kFrames,
                                          .fragment_frames = kCaptureFramesPerDelivery},
                                         "capture", on_frame, on_open, on_moved);
    });
  }

  mutable std::mutex mutex_;  // the device lists and choices; never taken inside a frame
  PulseDeviceLists lists_;    // guarded by mutex_
  bool initialized_ = false;  // guarded by mutex_
  Direction playout_{AudioDirection::Playout};
  Direction capture_{AudioDirection::Capture};
  std::atomic<uint16_t> playout_delay_ms_{0};
  const std::shared_ptr<CaptureSwitches> switches_;
  const std::uint64_t waker_;
};

}  // namespace

rtc::scoped_refptr<webrtc::AudioDeviceModule> create_pulse_audio_device(
    std::shared_ptr<CaptureSwitches> switches) {
  return rtc::make_ref_counted<PulseAudioDevice>(std::move(switches));
}

}  // namespace brenthal
