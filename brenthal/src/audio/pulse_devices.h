// The PulseAudio (or PipeWire) server's sinks and sources, listed once on request.
//
// Blocking: connects to the default server, asks for the lists and disconnects. Call it off
// the audio threads (the device module calls it from the worker thread in Init).

#pragma once

#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_mainloop;

namespace brenthal {

struct PulseDevice {
  std::string name;         // the server's name of the sink or source, used to open streams
  std::string description;  // readable name shown to users
  friend bool operator==(const PulseDevice&, const PulseDevice&) = default;
};

struct PulseDeviceLists {
  std::vector<PulseDevice> sinks;    // playout
  std::vector<PulseDevice> sources;  // recording; monitors of sinks are left out
  friend bool operator==(const PulseDeviceLists&, const PulseDeviceLists&) = default;
};

// Nothing when no server answers.
[[nodiscard]] std::optional<PulseDeviceLists> list_pulse_devices();

// The same on a connected context, iterating `loop` (the context's) until the answers are in.
[[nodiscard]] std::optional<PulseDeviceLists> list_pulse_devices_on(pa_context* context,
                                                                    pa_mainloop* loop);

}  // namespace brenthal
