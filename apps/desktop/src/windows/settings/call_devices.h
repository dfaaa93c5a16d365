// The devices of the settings window's Call page: the lists of microphones, speakers and
// cameras, the microphone's level meter and the speakers' test sound, as the view holds them,
// and the platform pieces behind them (which tests replace through `SettingsDeps::devices`).
//
//   view.devices.watch = deps.watch(sender);       // lists now and whenever devices come or go
//   view.devices.meter = deps.meter(chosen_mic);   // level() read at every frame of the page
//   deps.test_sound(chosen_speaker);               // a short chime, on a thread of its own
//
// The real lists come from the sound server (sources and sinks by their descriptions) and
// from /dev/video* (cameras by the names they give, checked again every second). The meter
// records the microphone on a thread of its own ("level-meter") and leaves only its loudest
// recent sample, in an atomic; dropping it stops the recording. Main thread, but for the
// threads named.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/channel.h"
#include "platform/kit/task.h"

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

struct DeviceDeps {
  // Sends the lists at once and again whenever they change, until the watch is dropped.
  std::function<std::unique_ptr<DeviceWatch>(kit::Sender<DeviceLists>)> watch;
  // Starts recording the microphone (none: the system default); null when it cannot be opened.
  std::function<std::unique_ptr<LevelMeter>(const std::optional<std::string>& microphone)> meter;
  // Plays the test sound on the speakers (none: the system default); false when they cannot be
  // opened.
  std::function<bool(const std::optional<std::string>& speaker)> test_sound;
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
};

}  // namespace orvix_desktop::settings
