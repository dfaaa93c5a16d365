// The PulseAudio (or PipeWire) server's sinks and sources, listed once on request.
//
// Blocking: connects to the default server, asks for the lists and disconnects. Call it off
// the audio threads (the device module calls it from the worker thread in Init).

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brenthal {

struct PulseDevice {
  std::string name;         // the server's name of the sink or source, used to open streams
  std::string description;  // readable name shown to users
};

struct PulseDeviceLists {
  std::vector<PulseDevice> sinks;    // playout
  std::vector<PulseDevice> sources;  // recording; monitors of sinks are left out
};

// Nothing when no server answers.
[[nodiscard]] std::optional<PulseDeviceLists> list_pulse_devices();

}  // namespace brenthal
