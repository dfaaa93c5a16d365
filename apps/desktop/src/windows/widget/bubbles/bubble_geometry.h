// Sizes and places of the floating widget's docked bubbles: a bubble's shape from its size (a
// circle up to 180, widening into a rounded rectangle above; the own screen as wide as the pill
// or as its aspect asks), the row above or below a pill, the stack beside a column, and a
// tucked widget's bubbles left where they are, pulled inside their work area.
//
// Logical units, y upward. Pure; any thread.
#pragma once

#include <optional>
#include <vector>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"

namespace orvix_desktop::widget {

// A bubble's first size: its diameter, or the own screen's height.
[[nodiscard]] float initial_bubble_size(const BubbleKey& key);

struct BubbleShape {
  float width = 0;
  float height = 0;
  float radius = 0;
  friend bool operator==(const BubbleShape&, const BubbleShape&) = default;
};

// The shape of a docked bubble of `size`; the own screen takes `aspect` (width over height),
// and in the pill layout the body's `length` as its width.
[[nodiscard]] BubbleShape bubble_shape(const BubbleKey& key, float size, bool column, float length,
                                       float aspect);

// One docked bubble to place.
struct BubbleToPlace {
  BubbleShape shape;
  Rect current;                  // its window's logical bounds now (for a tucked widget)
  std::optional<Rect> own_work;  // its own display's work area (for a tucked widget)
};

struct BubbleSpot {
  Rect rect;  // rounded to whole units in x and y
  float radius = 0;
  bool riding = true;  // rides on the widget window; else stands by itself
  friend bool operator==(const BubbleSpot&, const BubbleSpot&) = default;
};

struct BubbleArrangement {
  Point anchor;
  Rect work;  // the widget's work area
  bool column = false;
  bool tucked = false;
  bool extras_above = false;
  bool side_right = false;
  bool caption = false;
};

// The spots of the bubbles, in list order.
[[nodiscard]] std::vector<BubbleSpot> arrange_bubbles(const BubbleArrangement& at,
                                                      const std::vector<BubbleToPlace>& bubbles);

}  // namespace orvix_desktop::widget
