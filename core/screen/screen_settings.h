// What a screen share's frame rate and motion flag mean for its capture and its encoding.
// Pure: any thread.
#pragma once

#include <cstdint>
#include <utility>

namespace orvix_core::screen {

struct ScreenSettings {
  std::uint32_t max_width = 0;      // wider frames are scaled down to it
  std::int32_t max_bitrate = 0;     // bits per second
  double max_framerate = 0;         // the requested rate (0 stays 0)
  bool maintain_framerate = false;  // under load: keep the rate (motion) or the resolution
};

// Motion favours smooth movement: narrower frames, a higher bit rate, the rate kept.
[[nodiscard]] ScreenSettings screen_settings(std::uint32_t frame_rate, bool motion);

// The size a `width` x `height` frame leaves at: itself when not wider than `max_width`, else
// max_width rounded down to even and the height in proportion, rounded down to even.
[[nodiscard]] std::pair<int, int> screen_frame_size(int width, int height, std::uint32_t max_width);

}  // namespace orvix_core::screen
