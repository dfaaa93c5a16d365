// The stage tile that shows a shared screen: the picture on black, a ring and a name badge.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// Fills its parent; the picture is drawn whole inside the tile (contain). `on_click`, when
// given, is the tile's click handler.
[[nodiscard]] kit::Element ringed_label(kit::ElementId id, std::optional<video::NewestFrame> frame,
                                        std::string name,
                                        kit::MouseListener<kit::ClickEvent> on_click);

}  // namespace orvix_desktop::ui
