// The parts every tile of a call shares, a member's or a shared screen's: the corner radius, the
// canvas that paints the picture and the name badge.
//
// Main thread, inside a render.
#pragma once

#include <string>

#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

inline constexpr float kTileRadius = 14;

// A canvas filling its parent that paints `frame`'s video with `fit`: its sink's newest frame,
// repainted alone as new frames come (live_video.h).
[[nodiscard]] kit::Element build_tile_canvas(video::NewestFrame frame, float radius,
                                             video::ImageFit fit);

// The badge in a tile's bottom-left corner, with the mic-off mark when asked.
[[nodiscard]] kit::Element build_member_badge(std::string label, bool mic_off);

}  // namespace orvix_desktop::ui
