// This computer's microphones and speakers as the media bridge sees them: the lists, the
// choice a call records from and plays to, and what became of that choice.
//
//   auto watch = watch_audio_devices([](const std::optional<AudioDeviceLists>& lists) {...});
//   choose_audio_device(AudioDirection::Microphone, "alsa_input.usb-…");   // none: default
//   auto notices = watch_audio_device_notices([](const AudioDeviceNotice& n) { ... });
//
// Devices are PulseAudio's (or PipeWire's PulseAudio server's) sources and sinks, named by the
// server and shown by their descriptions. A choice holds for the whole process: the next call
// uses it, and a call in progress switches to it at once. A chosen device that cannot be opened
// or goes away gives way to the system default (a notice); while the device lists are watched
// (the call does), a chosen device that comes back is used again. Thread-safe. Callbacks come on
// the bridge's own threads and must not block; dropping a watch waits for its callback in
// progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace livekit {

enum class AudioDirection : std::uint8_t { Microphone, Speaker };

struct AudioDevice {
  std::string name;         // the sound server's name: what is chosen and stored
  std::string description;  // what a person reads
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

struct AudioDeviceLists {
  std::vector<AudioDevice> microphones;  // sources, without the monitors of speakers
  std::vector<AudioDevice> speakers;     // sinks
  friend bool operator==(const AudioDeviceLists&, const AudioDeviceLists&) = default;
};

struct AudioDeviceNotice {
  enum class Kind : std::uint8_t {
    Opened,          // `device` is in use (none: the system default)
    MovedToDefault,  // `device` could not be opened or went away; the system default is used
    CannotOpen,      // nothing could be opened, not even the system default
  };
  AudioDirection direction = AudioDirection::Microphone;
  Kind kind = Kind::Opened;
  std::optional<std::string> device;
  friend bool operator==(const AudioDeviceNotice&, const AudioDeviceNotice&) = default;
};

// The lists now; none when no sound server answers. Blocks briefly.
[[nodiscard]] std::optional<AudioDeviceLists> list_audio_devices();

// The device a direction uses from now on; none: the system default.
void choose_audio_device(AudioDirection direction, std::optional<std::string> device);

class AudioDeviceWatch {
 public:
  virtual ~AudioDeviceWatch() = default;
};

// Calls `changed` with the lists at once and each time devices come or go (none while no sound
// server answers), until the watch is dropped.
[[nodiscard]] std::unique_ptr<AudioDeviceWatch> watch_audio_devices(
    std::function<void(const std::optional<AudioDeviceLists>&)> changed);

// Calls `notice` with what the call's audio device does with the choices, until dropped.
[[nodiscard]] std::unique_ptr<AudioDeviceWatch> watch_audio_device_notices(
    std::function<void(const AudioDeviceNotice&)> notice);

}  // namespace livekit
