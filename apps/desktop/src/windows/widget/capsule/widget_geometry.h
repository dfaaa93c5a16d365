// Sizes and places of the floating call widget's body: the pill's length from what it shows,
// the clamp that keeps the pill inside a display's work area, and the tab that stands in for a
// tucked pill.
//
// Logical units with y growing upward; a rectangle (x, y, w, h) spans x to x + w and y to
// y + h. The widget's anchor is the bottom-right corner of its body. Pure; any thread.
#pragma once

#include <optional>
#include <utility>

#include "apps/desktop/src/state/shell/dock_edge.h"
#include "platform/linux/window/geometry.h"

namespace orvix_desktop::widget {

using orvix_linux::window::Rect;

// Thickness of the widget's body across its main axis.
inline constexpr double kBodyThickness = 52;
// Thickness of the tab of a tucked widget.
inline constexpr double kTabThickness = 18;

// What the pill holds along its main axis.
struct PillItems {
  int faces = 0;       // face slots, the user's own face included
  bool alone = false;  // nobody else in the call: an empty seat is shown
  int others = 0;      // members in the stack
  bool recording = false;
  bool transcript_on = false;
};

// The pill's length along its main axis; `vertical` when it stands as a column.
[[nodiscard]] float call_widget_size(const PillItems& items, bool vertical);

// The anchor that keeps a pill of `length` inside `area`; without a work area the anchor
// stays as it is.
[[nodiscard]] std::pair<double, double> keep_pill_in_area(double anchor_x, double anchor_y,
                                                          double length, bool vertical,
                                                          const std::optional<Rect>& area);

// The tab of a pill tucked into `edge` of `area`: 18 thick, n × 15 + 14 long for n faces,
// centred on the pill along the edge and kept inside the area.
[[nodiscard]] Rect clamp_widget_position(shell::Edge edge, double anchor_x, double anchor_y,
                                         double length, int faces, const Rect& area);

// Clamp whose upper bound never falls below the lower one.
[[nodiscard]] double clamp_to_area(double v, double lo, double hi);

}  // namespace orvix_desktop::widget
