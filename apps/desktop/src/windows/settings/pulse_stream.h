// The sound server's streams of the Settings window's devices and of its voice trial: mono
// 32-bit float samples at 48 kHz through PulseAudio's simple API. Any thread; the caller owns
// the stream and frees it with pa_simple_free.
#pragma once

#include <pulse/simple.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvix_desktop::settings {

inline constexpr std::uint32_t kPulseRate = 48000;
// A recording stream hands its samples over in runs of this many (10 ms), so that a reader
// hears a voice as it comes rather than in lumps.
inline constexpr std::size_t kPulseRunSamples = kPulseRate / 100;

// Opens a stream on `device` (the system's default when empty), named `what` in the sound
// server's lists; null when the server refuses, with its error code in `error`.
[[nodiscard]] pa_simple* open_pulse_stream(pa_stream_direction_t direction,
                                           const std::optional<std::string>& device,
                                           const char* what, int& error);

}  // namespace orvix_desktop::settings
