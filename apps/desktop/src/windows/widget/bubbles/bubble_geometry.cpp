/*
 * Turns a bubble's size into a shape, and a list of shapes into window spots, by arithmetic alone
 * and without keeping state. The caller shapes each bubble first and then passes them together,
 * since the place of a row or a stack depends on the summed extent of its bubbles. Spots come back
 * in the order of the input, whichever way the layout is filled.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_geometry.h"

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"
#include "apps/desktop/src/windows/widget/capsule/window_layout.h"

namespace orvix_desktop::widget {
namespace {

constexpr double kBubbleGap = 6;
constexpr double kAreaMargin = 8;
constexpr double kTuckedMargin = 4;

// Halves away from zero.
double round_unit(double v) { return std::round(v); }

}  // namespace

float initial_bubble_size(const BubbleKey& key) {
  switch (key.kind) {
    case BubbleKey::Kind::OwnCamera:
      return 84;
    case BubbleKey::Kind::OwnScreen:
      return 124;
    case BubbleKey::Kind::Member:
    case BubbleKey::Kind::Followed:
      return 112;
  }
  return 112;
}

BubbleShape bubble_shape(const BubbleKey& key, float size, bool column, float length,
                         float aspect) {
  const float s = std::round(size);
  if (key.kind == BubbleKey::Kind::OwnScreen) {
    if (column) return {std::round(s * aspect), s, 14};
    // In the pill layout the own screen's size has no effect: a length of 320 at aspect 1.6 gives
    // 320 × 200.
    return {length, std::round(length / aspect), 14};
  }
  if (s <= 180) return {s, s, s / 2};
  // t runs from 0 at 180 to 1 at 250, while the width grows to 4/3 of the height. At 215, t is
  // 0.5, which gives 251 × 215 with radius 67.
  const float t = std::min((s - 180) / 70, 1.0f);
  return {std::round((1 + t / 3) * s), s, std::round((26 - s / 2) * t + s / 2)};
}

std::vector<BubbleSpot> arrange_bubbles(const BubbleArrangement& at,
                                        const std::vector<BubbleToPlace>& bubbles) {
  std::vector<BubbleSpot> spots;
  // Must come before the gaps are counted: size() - 1 is unsigned and would wrap on an empty list.
  if (bubbles.empty()) return spots;
  const double c = at.caption ? kCaptionSlot : 0;
  const Rect& w = at.work;
  if (at.tucked) {
    for (const BubbleToPlace& b : bubbles) {
      const Rect v = b.own_work.value_or(w);
      // The bubble keeps its current centre, so a changed size grows or shrinks it about its
      // middle before the clamp.
      const double bw = b.shape.width, bh = b.shape.height;
      const double x = widget::clamp_to_area(b.current.x + (b.current.w - bw) / 2,
                                             v.x + kTuckedMargin, v.x + v.w - kTuckedMargin - bw);
      const double y = widget::clamp_to_area(b.current.y + (b.current.h - bh) / 2,
                                             v.y + kTuckedMargin, v.y + v.h - kTuckedMargin - bh);
      spots.push_back({{round_unit(x), round_unit(y), bw, bh}, b.shape.radius, false});
    }
    return spots;
  }
  const double gaps = kBubbleGap * static_cast<double>(bubbles.size() - 1);
  if (!at.column) {
    double total = gaps;
    for (const BubbleToPlace& b : bubbles) total += b.shape.width;
    // The row ends at the anchor's x. If it is wider than the area, the left margin wins and the
    // row runs over on the right.
    double x = std::min(std::max(at.anchor.x - total, w.x + kAreaMargin),
                        std::max(w.x + w.w - kAreaMargin - total, w.x + kAreaMargin));
    for (const BubbleToPlace& b : bubbles) {
      const double y = at.extras_above ? at.anchor.y + kBodyThickness + kBodyGap + c
                                       : at.anchor.y - kBodyGap - c - b.shape.height;
      spots.push_back(
          {{round_unit(x), round_unit(y), b.shape.width, b.shape.height}, b.shape.radius, true});
      x += b.shape.width + kBubbleGap;
    }
    return spots;
  }
  double total = gaps;
  for (const BubbleToPlace& b : bubbles) total += b.shape.height;
  double y = std::max(w.y, std::min(at.anchor.y + c, w.y + w.h - total));
  spots.resize(bubbles.size());
  // y grows upward, so filling from the last bubble leaves the first one on top; the resize above
  // lets each spot be written at its own index.
  for (std::size_t i = bubbles.size(); i-- > 0;) {
    const BubbleShape& s = bubbles[i].shape;
    const double x =
        at.side_right ? at.anchor.x + kBodyGap : at.anchor.x - kBodyThickness - kBodyGap - s.width;
    spots[i] = {{round_unit(x), round_unit(y), s.width, s.height}, s.radius, true};
    y += s.height + kBubbleGap;
  }
  return spots;
}

}  // namespace orvix_desktop::widget
