/*
 * Works out how long the pill is and where it or its tab may sit. `call_widget_size` sums item
 * lengths, gaps and ends; the two placement functions take such a length and both clamp through
 * `clamp_to_area`. The anchor is the body's right and bottom edge, hence the different bounds and
 * signs for x and y.
 */
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"

#include <algorithm>
#include <cmath>

namespace orvix_desktop::widget {

namespace {

constexpr float kFace = 40;
constexpr float kGap = 6;
constexpr float kEnds = 14;  // padding and border at both ends
constexpr float kStackMargin = 6;
constexpr float kStackAvatar = 42;  // inner start padding and the first avatar
constexpr float kStackStep = 9;     // between piled avatars
constexpr float kDivider = 5;
constexpr float kControlItem = 38;
constexpr float kControlGroup = 170;
constexpr float kTabPerFace = 15;

}  // namespace

// `std::clamp` requires lo ≤ hi; when the pill is longer than the area, the result is `lo`.
double clamp_to_area(double v, double lo, double hi) { return std::clamp(v, lo, std::max(hi, lo)); }

float call_widget_size(const PillItems& items, bool vertical) {
  float sum = 0;
  int count = 0;
  const auto add = [&](float length) {
    sum += length;
    ++count;
  };
  for (int i = 0; i < items.faces; ++i) add(kFace);
  if (items.alone) add(kFace);
  const bool stack = items.others > 0;
  if (stack) {
    const float pad = vertical ? 8 : 9;
    const float label = items.others == 1 ? 0 : (vertical ? 20 : 34);
    // The pile stops growing at three avatars: five others in a horizontal pill need 9 + 34 + 18 +
    // 42 = 103.
    add(pad + label + kStackStep * static_cast<float>(std::min(items.others - 1, 2)) +
        kStackAvatar);
  }
  add(kDivider);
  if (items.recording) add(kControlItem);
  if (items.transcript_on) add(kControlItem);
  add(kControlGroup);
  // Two faces with no stack, recording or transcript: 40 + 40 + 5 + 170 = 255, three gaps add 18
  // and the ends 14, giving 287.
  return sum + kGap * static_cast<float>(count - 1) + kEnds + (stack ? kStackMargin : 0);
}

std::pair<double, double> keep_pill_in_area(double anchor_x, double anchor_y, double length,
                                            bool vertical, const std::optional<Rect>& area) {
  if (!area) return {anchor_x, anchor_y};
  const double w = vertical ? kBodyThickness : length;
  const double h = vertical ? length : kBodyThickness;
  const Rect& a = *area;
  return {clamp_to_area(anchor_x, a.x + w, a.x + a.w), clamp_to_area(anchor_y, a.y, a.y + a.h - h)};
}

Rect clamp_widget_position(shell::Edge edge, double anchor_x, double anchor_y, double length,
                           int faces, const Rect& area) {
  const double tab = static_cast<double>(static_cast<float>(faces) * kTabPerFace + 14.0f);
  if (edge == shell::Edge::Left || edge == shell::Edge::Right) {
    const double x = edge == shell::Edge::Left ? area.x : area.x + area.w - kTabThickness;
    // The pill's middle lies half its length above the bottom anchor; taking off half the tab
    // gives the tab's lower end.
    const double y =
        std::round(clamp_to_area(anchor_y + length / 2 - tab / 2, area.y, area.y + area.h - tab));
    return {x, y, kTabThickness, tab};
  }
  const double y = edge == shell::Edge::Top ? area.y + area.h - kTabThickness : area.y;
  const double x =
      std::round(clamp_to_area(anchor_x - length / 2 - tab / 2, area.x, area.x + area.w - tab));
  return {x, y, tab, kTabThickness};
}

}  // namespace orvix_desktop::widget
