/*
 * Supplies the platform side of the Call page's devices: lists that follow changes, a microphone
 * meter, a test sound and a camera preview. The watch, the meter and the preview are objects whose
 * destruction ends the work behind them. The test sound has no owner, so its detached thread frees
 * its own stream. The device watch joins two sources under one mutex and sends complete snapshots,
 * while the meter shares only atomics with its reader.
 */
#include "apps/desktop/src/windows/settings/call_devices.h"

#include <pthread.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <set>
#include <system_error>
#include <thread>

#include "apps/desktop/src/windows/settings/pulse_stream.h"
#include "core/camera/camera_thread.h"
#include "core/camera/v4l2_camera.h"
#include "platform/livekit/audio_devices.h"

namespace orvix_desktop::settings {
namespace {

// A camera plugged in or removed shows up after at most about this long, plus the time the listing
// takes.
constexpr auto kCameraPoll = std::chrono::seconds(1);
// Each 10 ms run the meter lets its level fall by this factor unless the run is louder: it
// reads as the loudest sample of about the last tenth of a second.
constexpr float kMeterFall = 0.8f;

// The /dev/video* names now: the cameras are listed again only when these change.
std::set<std::string> video_nodes() {
  std::set<std::string> names;
  // With the error code, a /dev that cannot be opened gives an empty set instead of an exception,
  // which would end the process if it left the camera thread.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("video")) names.insert(name);
  }
  return names;
}

// The sound server's lists and the cameras, each watched on a thread of its own, sent
// together whenever one of them changes.
class SystemDeviceWatch final : public DeviceWatch {
 public:
  // Both sources start in the constructor's body, when the mutex and the other members they use
  // already exist. Either may report first.
  explicit SystemDeviceWatch(kit::Sender<DeviceLists> sender) : sender_(std::move(sender)) {
    cameras_thread_ = std::thread([this] { watch_cameras(); });
    audio_ =
        livekit::watch_audio_devices([this](const std::optional<livekit::AudioDeviceLists>& l) {
          // An empty l means that no sound server answers. It still counts as a report, so the
          // cameras are sent even on a machine without sound.
          std::lock_guard lock(mutex_);
          audio_lists_ = l;
          have_audio_ = true;
          send_locked();
        });
  }
  ~SystemDeviceWatch() override {
    // The audio watch is dropped before the mutex is taken, so a callback under way can still get
    // the lock and finish.
    audio_.reset();
    {
      // Setting the flag under the mutex keeps the camera thread from missing it between testing
      // stopped_ and falling asleep. The join must come before the members that thread uses are
      // destroyed.
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stop_.notify_all();
    cameras_thread_.join();
  }

 private:
  void watch_cameras() {
    pthread_setname_np(pthread_self(), "camera-list");
    // Empty at first, which differs even from an empty set of names, so the first pass always
    // lists the cameras and have_cameras_ becomes true without any camera present.
    std::optional<std::set<std::string>> seen;
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      // Reading /dev and querying cameras can be slow, so both run unlocked and hold up neither
      // the audio callback nor the destructor.
      lock.unlock();
      auto nodes = video_nodes();
      std::optional<std::vector<core_camera_entry>> listed;
      // The names are read before the cameras are listed. A device that appears in between is
      // missing from seen, so the next pass notices the difference and lists again.
      if (nodes != seen) listed = orvix_core::camera::list_v4l2_cameras();
      lock.lock();
      if (listed) {
        seen = std::move(nodes);
        cameras_.clear();
        for (auto& camera : *listed) cameras_.push_back({camera.path, camera.name});
        have_cameras_ = true;
        send_locked();
      }
      // Releases the mutex while waiting, and returns early once stopped_ is set.
      stop_.wait_for(lock, kCameraPoll, [&] { return stopped_; });
    }
  }
  using core_camera_entry = orvix_core::camera::V4l2CameraEntry;

  // The caller must hold mutex_. Nothing is sent until both sources have reported, so the receiver
  // never takes a list that has not been read yet for an empty one.
  void send_locked() {
    if (!have_audio_ || !have_cameras_) return;
    DeviceLists lists;
    lists.sound_server = audio_lists_.has_value();
    if (audio_lists_) {
      for (const auto& d : audio_lists_->microphones)
        lists.microphones.push_back({d.name, d.description});
      for (const auto& d : audio_lists_->speakers)
        lists.speakers.push_back({d.name, d.description});
    }
    lists.cameras = cameras_;
    (void)sender_.send(std::move(lists));
  }

  kit::Sender<DeviceLists> sender_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopped_ = false;                                  // guarded by mutex_
  std::optional<livekit::AudioDeviceLists> audio_lists_;  // guarded by mutex_
  bool have_audio_ = false;                               // guarded by mutex_
  std::vector<DeviceEntry> cameras_;                      // guarded by mutex_
  bool have_cameras_ = false;                             // guarded by mutex_
  std::thread cameras_thread_;
  std::unique_ptr<livekit::AudioDeviceWatch> audio_;
};

// The recording thread owns the stream: it alone reads it, and frees it after the loop, whether
// the loop ended by a stop or by a failed read.
class PulseLevelMeter final : public LevelMeter {
 public:
  explicit PulseLevelMeter(pa_simple* stream)
      : thread_([this, stream] {
          pthread_setname_np(pthread_self(), "level-meter");
          std::vector<float> run(kPulseRunSamples);
          int error = 0;
          while (!stopped_.load()) {
            if (pa_simple_read(stream, run.data(), run.size() * sizeof(float), &error) < 0) break;
            float peak = 0;
            for (float sample : run) peak = std::max(peak, std::abs(sample));
            // After a full-scale peak, silent runs give 0.8, 0.64 and so on, down to about 0.11
            // after ten. A run peaking at 0.5 after a level of 0.9 gives 0.72. Loading and then
            // storing is sound because only this thread writes level_.
            level_.store(std::max(std::min(peak, 1.0f), level_.load() * kMeterFall));
          }
          pa_simple_free(stream);
        }) {}
  ~PulseLevelMeter() override {
    stopped_.store(true);
    thread_.join();  // a read returns within 10 ms
  }
  float level() const override { return level_.load(); }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<float> level_{0};
  // Must stay the last member: the thread starts while the members are being initialised and uses
  // stopped_ and level_ at once.
  std::thread thread_;
};

// A soft two-note chime of 0.7 s.
std::vector<float> chime() {
  // Multiplying before dividing matters, as 7 / 10 alone is 0 in integers.
  std::vector<float> samples(kPulseRate * 7 / 10);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kPulseRate;
    const double note = t < 0.35 ? 660.0 : 880.0;
    const double since = t < 0.35 ? t : t - 0.35;
    // Each note rises to full strength in 5 ms and then decays, to about 0.12 after 0.35 s. The
    // rise from zero avoids a click at its start.
    const double envelope = std::min(1.0, since * 200) * std::exp(-since * 6);
    // At the change of note 660 Hz has made 231 whole cycles and 880 Hz 308, so the first note
    // ends and the second begins at a zero crossing.
    samples[i] = static_cast<float>(0.3 * envelope * std::sin(2 * std::numbers::pi * note * t));
  }
  return samples;
}

class CameraPreviewCapture final : public PreviewCapture {
 public:
  explicit CameraPreviewCapture(std::unique_ptr<orvix_core::camera::CameraCapture> capture)
      : capture_(std::move(capture)) {}

 private:
  std::unique_ptr<orvix_core::camera::CameraCapture> capture_;
};

}  // namespace

DeviceDeps default_device_deps() {
  return {
      .watch = [](kit::Sender<DeviceLists> sender) -> std::unique_ptr<DeviceWatch> {
        return std::make_unique<SystemDeviceWatch>(std::move(sender));
      },
      .meter = [](const std::optional<std::string>& microphone) -> std::unique_ptr<LevelMeter> {
        int open_error = 0;
        pa_simple* stream =
            open_pulse_stream(PA_STREAM_RECORD, microphone, "level meter", open_error);
        // A null result tells the page that the microphone could not be opened; no thread has been
        // started then.
        if (!stream) return nullptr;
        return std::make_unique<PulseLevelMeter>(stream);
      },
      .test_sound =
          [](const std::optional<std::string>& speaker) {
            int open_error = 0;
            pa_simple* stream =
                open_pulse_stream(PA_STREAM_PLAYBACK, speaker, "test sound", open_error);
            if (!stream) return false;
            try {
              // Detached so that the caller does not wait for the chime. The drain lets the
              // buffered sound finish playing before the stream is freed.
              std::thread([stream] {
                pthread_setname_np(pthread_self(), "test-sound");
                const std::vector<float> samples = chime();
                int error = 0;
                (void)pa_simple_write(stream, samples.data(), samples.size() * sizeof(float),
                                      &error);
                (void)pa_simple_drain(stream, &error);
                pa_simple_free(stream);
              }).detach();
            } catch (const std::system_error&) {
              // The thread could not be started, so its body never ran and the stream is still
              // this function's to free.
              pa_simple_free(stream);
              return false;
            }
            // Means that the stream opened and the thread started; errors while playing are not
            // reported.
            return true;
          },
      .preview = [](const std::optional<std::string>& camera,
                    orvix_core::video::SharedVideoSink frames)
          -> std::expected<std::unique_ptr<PreviewCapture>, std::string> {
        // The opener holds its own copy of the camera choice, so it does not depend on the
        // caller's argument staying alive.
        auto capture = orvix_core::camera::start_camera_thread(
            orvix_core::camera::CameraTarget{.self_view = std::move(frames)},
            {.open = [camera] { return orvix_core::camera::open_chosen_camera(camera); }});
        if (!capture) return std::unexpected(capture.error());
        return std::make_unique<CameraPreviewCapture>(std::move(*capture));
      },
  };
}

}  // namespace orvix_desktop::settings
