// Small element presets the call's views share: one-line text cut with "…", the large drop
// shadow of pop-overs and bars, and the away and muted badges of a face.
//
// Pure builders; main thread (they make kit elements).
#pragma once

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// The element's text stays on one line, cut at its right edge with "…".
[[nodiscard]] kit::Element style_text_preset(kit::Element element);
// Replaces the element's shadows with the two layers of the large shadow.
[[nodiscard]] kit::Element large_shadow(kit::Element element);
// Round 14 px badges overhanging the bottom-right corner of their parent by 2 px.
[[nodiscard]] kit::Element away_badge();
[[nodiscard]] kit::Element muted_badge();

}  // namespace orvix_desktop::ui
