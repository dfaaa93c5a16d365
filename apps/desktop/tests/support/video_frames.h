// Video frames for tests of what shows them: I420, tightly packed.
#pragma once

#include <cstdint>

#include "platform/livekit/track.h"

namespace orvix_desktop::testing {

// A frame of one colour, given as Y, U and V; without pixels when a side is not positive.
[[nodiscard]] livekit::VideoFrame solid_frame(int width, int height, std::uint8_t y,
                                              std::uint8_t u, std::uint8_t v);
// Vertical bars of eight colours, as a test pattern shows them.
[[nodiscard]] livekit::VideoFrame colour_bars(int width, int height);

}  // namespace orvix_desktop::testing
