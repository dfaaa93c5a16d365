/*
 * Opens one mono float stream for playing or recording, on the named device or the server's
 * default one.
 */
#include "apps/desktop/src/windows/settings/pulse_stream.h"

#include <cstdint>

namespace orvix_desktop::settings {

pa_simple* open_pulse_stream(pa_stream_direction_t direction,
                             const std::optional<std::string>& device, const char* what,
                             int& error) {
  const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32LE, .rate = kPulseRate, .channels = 1};
  // In PulseAudio the largest 32-bit value, written as -1, leaves a size to the server. Only
  // fragsize is set: 480 samples of 4 bytes, 1920 bytes for 10 ms. Playback passes no attributes
  // at all.
  const pa_buffer_attr attr{.maxlength = static_cast<std::uint32_t>(-1),
                            .tlength = static_cast<std::uint32_t>(-1),
                            .prebuf = static_cast<std::uint32_t>(-1),
                            .minreq = static_cast<std::uint32_t>(-1),
                            .fragsize = kPulseRunSamples * sizeof(float)};
  return pa_simple_new(nullptr, "Orvix", direction, device ? device->c_str() : nullptr, what, &spec,
                       nullptr, direction == PA_STREAM_RECORD ? &attr : nullptr, &error);
}

}  // namespace orvix_desktop::settings
