// The devices of the settings window's Call page: the lists of microphones, speakers and
// cameras, the microphone's level meter and the speakers' test sound, as the view holds them,
// and the platform pieces behind them (which tests replace through `SettingsDeps::devices`).
//
//   view.devices.watch = deps.watch(sender);       // lists now and whenever devices come or go
//   view.devices.meter = deps.meter(chosen_mic);   // level() read at every frame of the page
//   deps.test_sound(chosen_speaker);               // a short chime, on a thread of its own
//
//   auto capture = deps.preview(chosen_camera, frames);  // a thread of its own: the camera
//
// The real lists come from the sound server (sources and sinks by their descriptions) and
// from /dev/video* (cameras by the names they give, checked again every second). The meter
// records the microphone on a thread of its own ("level-meter") and leaves only its loudest
// recent sample, in an atomic; dropping it stops the recording. Main thread, but for the
// threads named.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/video_view.h"
#include "core/video/video_sink.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::settings {

// One device to choose: the system's name (what is stored) and what a person reads.
struct DeviceEntry {
  std::string id;
  std::string label;
  friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

struct DeviceLists {
  std::vector<DeviceEntry> microphones;
  std::vector<DeviceEntry> speakers;
  std::vector<DeviceEntry> cameras;
  bool sound_server = true;  // false: no sound server answers (no microphones, no speakers)
  friend bool operator==(const DeviceLists&, const DeviceLists&) = default;
};

// A running recording of the microphone for the meter.
class LevelMeter {
 public:
  virtual ~LevelMeter() = default;
  // The loudest sample of the last tenth of a second, 0 to 1.
  [[nodiscard]] virtual float level() const = 0;
};

// Something running that stops when dropped (a device watch).
class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
};

// The camera preview's capture; dropping it stops the camera (within about a frame, at most
// the camera's own stop limits).
class PreviewCapture {
 public:
  virtual ~PreviewCapture() = default;
};

struct DeviceDeps {
  // Sends the lists at once and again whenever they change, until the watch is dropped.
  std::function<std::unique_ptr<DeviceWatch>(kit::Sender<DeviceLists>)> watch;
  // Starts recording the microphone (none: the system default); null when it cannot be opened.
  std::function<std::unique_ptr<LevelMeter>(const std::optional<std::string>& microphone)> meter;
  // Plays the test sound on the speakers (none: the system default); false when they cannot be
  // opened.
  std::function<bool(const std::optional<std::string>& speaker)> test_sound;
  // Starts the camera (none: the system's first) for the preview, its pictures into `frames`
  // on a thread of its own. Blocks until the first picture: never on the main thread. The
  // error is the camera's own short text ("no camera found", …).
  std::function<std::expected<std::unique_ptr<PreviewCapture>, std::string>(
      const std::optional<std::string>& camera, orvix_core::video::SharedVideoSink frames)>
      preview;
};

// The platform's: the sound server and /dev/video*.
[[nodiscard]] DeviceDeps default_device_deps();

// What the Call page holds of the devices. Nothing of it is saved.
struct CallDevices {
  std::optional<DeviceLists> lists;  // none until the first lists arrive
  std::unique_ptr<DeviceWatch> watch;
  std::optional<kit::TaskHandle<void>> lists_task;
  // The meter of `metered` while the Call page shows; redrawn by `meter_task`.
  std::unique_ptr<LevelMeter> meter;
  std::optional<std::string> metered;
  bool meter_failed = false;
  float shown_level = 0;
  std::optional<kit::TaskHandle<void>> meter_task;
  // The test sound's outcome, shown under the speakers until the next one.
  std::optional<bool> test_sound_played;
  // The camera preview while the Call page shows. Its own capture of `previewed` (none while it
  // starts, or when it failed with `preview_error`), whose pictures `preview_view` holds; or,
  // while the current call has its camera on, nothing of its own: the page shows the call's
  // picture then. `preview_watch` ends it when the page goes.
  std::optional<std::optional<std::string>> previewed;
  std::optional<call::VideoView> preview_view;
  std::unique_ptr<PreviewCapture> preview;
  std::optional<std::string> preview_error;
  std::optional<kit::TaskHandle<void>> preview_start;
  std::optional<kit::TaskHandle<void>> preview_watch;
  bool preview_watching = false;
  // The current call's camera, watched while the page shows: the call and its own member.
  std::optional<kit::EntityId> watched_call;
  kit::Subscription call_watch;
  kit::Subscription own_watch;
};

}  // namespace orvix_desktop::settings
