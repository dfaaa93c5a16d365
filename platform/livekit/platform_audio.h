// The computer's audio device (microphone and speakers) as a call uses it.
//
//   Result<std::shared_ptr<PlatformAudio>> audio = connector.open_platform_audio();
//   audio->configure_processing({.echo_cancellation = true, ...});
//   ... the call: its microphone track records, remote voices play ...
//   audio.reset();   // the device is let go; playout falls back to the silent device
//
// While at least one PlatformAudio is held the media bridge records from the system's default
// microphone and plays to its default speakers (PulseAudio, or PipeWire serving its protocol);
// without one it records nothing and its playout goes to a silent device that keeps remote
// audio flowing. Shared; every method is thread-safe and may block briefly on the media
// engine's worker thread.
#pragma once

#include "platform/livekit/error.h"

#include <memory>

namespace brenthal {
class CaptureSwitches;
}

namespace livekit {

struct AudioProcessing {
  bool echo_cancellation = true;
  bool auto_gain_control = true;
  bool noise_suppression = true;
  // Let the device's own processing do what it can.
  bool prefer_hardware = true;
};

class PlatformAudio {
 public:
  virtual ~PlatformAudio() = default;
  // Switches the processing; the media engine's own processing covers what the device lacks.
  [[nodiscard]] virtual Result<void> configure_processing(AudioProcessing processing) = 0;
};

// The device of the media bridge, held until the returned object goes. Fails with "Failed to
// initialize platform audio" when the system's sound server cannot be used.
[[nodiscard]] Result<std::shared_ptr<PlatformAudio>> open_bridge_platform_audio();

// A device that is no device: for rooms without media (tests).
[[nodiscard]] std::shared_ptr<PlatformAudio> null_platform_audio();

// The switches and listeners of the media bridge's microphone path (brenthal's
// capture_switches.h), which every call of the process shares: the bridge has one microphone.
// Builds the media engine when no call has yet; never null (switches nothing reads when the
// engine cannot be built).
[[nodiscard]] std::shared_ptr<brenthal::CaptureSwitches> bridge_capture_switches();

}  // namespace livekit
