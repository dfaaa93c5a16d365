/*
 * Decides what a drag, a resize or a dismissal does to a bubble, from values the caller has read,
 * and returns the outcome for the caller to apply. A drag keeps its state in BubbleDrag between
 * ticks: each tick compares the bubble with its start and with the widget's strip, and the release
 * of a moved bubble yields a docked flag and perhaps a new place. What changes in place is the
 * drag's moved flag and, on dismissal, the hidden set and the speaker.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures.h"

#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvix_desktop::widget {

namespace {

constexpr float kToggleAt = 150;
constexpr double kMovedAfter = 3;
// A bubble left this close to a work-area edge is pulled to kSnapInset inside it.
constexpr double kSnapWithin = 26;
constexpr double kSnapInset = 10;

// The new start of a span [start, start + size] in [lo, lo + extent], or none when it stays.
std::optional<double> snap_span(double start, double size, double lo, double extent) {
  // The low edge is tested first, so a span too long for the area lines up there. In 0 to 1000
  // with size 100, a start of 20 becomes 10 and 880 becomes 890.
  if (start < lo + kSnapWithin) return lo + kSnapInset;
  if (start + size > lo + extent - kSnapWithin) return lo + extent - kSnapInset - size;
  return std::nullopt;
}

double gap(double a0, double a1, double b0, double b1) {
  if (a1 < b0) return b0 - a1;
  if (b1 < a0) return a0 - b1;
  return 0;
}

}  // namespace

BubbleSizeLimits bubble_size_limits(const BubbleKind& key) {
  if (key.kind == BubbleKind::Kind::OwnScreen) return {200, 124, 70, 240};
  return {230, 96, 56, 340};
}

float toggled_bubble_size(const BubbleKind& key, float size) {
  const BubbleSizeLimits limits = bubble_size_limits(key);
  // The two targets lie on opposite sides of the threshold, so repeated toggles alternate: a
  // member's 112 becomes 230, then 96, then 230.
  return size < kToggleAt ? limits.small_to : limits.large_to;
}

float resized_bubble_size(const BubbleKind& key, float size, double factor) {
  const BubbleSizeLimits limits = bubble_size_limits(key);
  const double scaled = static_cast<double>(size) * factor;
  // A NaN would pass through the clamp and stay as the bubble's size; the old size is kept
  // instead.
  if (std::isnan(scaled)) return size;
  return static_cast<float>(
      std::clamp(scaled, static_cast<double>(limits.min), static_cast<double>(limits.max)));
}

// An exponential makes opposite turns cancel: +16 gives about 1.041, and −16 its inverse.
double wheel_factor(double dy) { return std::exp(0.0025 * dy); }

double drop_onto_widget_distance(bool caption_line) { return caption_line ? 68 : 30; }

Rect widget_strip(Point anchor, bool column, double length) {
  if (column) return {anchor.x - kBodyThickness, anchor.y, kBodyThickness, length};
  return {anchor.x - length, anchor.y, length, kBodyThickness};
}

double rect_distance(const Rect& a, const Rect& b) {
  return std::hypot(gap(a.x, a.x + a.w, b.x, b.x + b.w), gap(a.y, a.y + a.h, b.y, b.y + b.h));
}

std::optional<Point> snap_bubble_into(const Rect& bubble, const Rect& work) {
  const std::optional<double> x = snap_span(bubble.x, bubble.w, work.x, work.w);
  const std::optional<double> y = snap_span(bubble.y, bubble.h, work.y, work.h);
  if (!x && !y) return std::nullopt;
  return Point{x.value_or(bubble.x), y.value_or(bubble.y)};
}

BubbleDragTick follow_bubble_drag_tick(BubbleDrag& drag, bool over, const BubbleLook& look) {
  BubbleDragTick tick;
  if (!look.bounds) {
    // The bubble went (its member left, or it was dismissed): the drag ends.
    tick.done = true;
    tick.render = true;
    return tick;
  }
  const Rect& b = *look.bounds;
  // The flag is never cleared here, so a bubble carried away and back to its start still counts as
  // dragged.
  if (std::abs(b.x - drag.start.x) > kMovedAfter || std::abs(b.y - drag.start.y) > kMovedAfter) {
    drag.moved = true;
  }
  const bool over_now =
      drag.moved && look.widget_strip && look.drop_distance > rect_distance(b, *look.widget_strip);

  if (look.buttons_down) {
    tick.over = over_now;
    tick.render = over_now != over;
    return tick;
  }
  tick.done = true;
  tick.render = true;
  tick.over = false;
  // A plain click leaves docked and place empty, so the bubble's state stays as it was.
  if (!drag.moved) return tick;
  // In the row the own screen's height follows from the body's length, not from its stored size,
  // so the height it really had is handed over.
  if (drag.key.kind == BubbleKind::Kind::OwnScreen && !over_now) {
    tick.size_if_was_docked = static_cast<float>(b.h);
  }
  tick.docked = over_now;
  if (!over_now && look.work) {
    if (const std::optional<Point> to = snap_bubble_into(b, *look.work)) {
      tick.place = Rect{to->x, to->y, b.w, b.h};
    }
  }
  return tick;
}

BubbleDismiss dismiss_bubble(const BubbleKind& key, std::unordered_set<std::string>& hidden,
                             std::optional<std::string>& speaker) {
  switch (key.kind) {
    case BubbleKind::Kind::Member:
      hidden.insert(key.identity);
      return BubbleDismiss::Hidden;
    case BubbleKind::Kind::Followed:
      // Emptying the speaker while hiding their identity keeps the same person from remaining the
      // followed one.
      if (speaker) hidden.insert(*std::exchange(speaker, std::nullopt));
      return BubbleDismiss::Hidden;
    case BubbleKind::Kind::OwnCamera:
      return BubbleDismiss::CameraOff;
    case BubbleKind::Kind::OwnScreen:
      return BubbleDismiss::ScreenOff;
  }
  return BubbleDismiss::Hidden;
}

}  // namespace orvix_desktop::widget
