// What the user does with a bubble window: drag it (the widget follows the drag every 40 ms and
// decides whether the bubble docks back into the widget's row or stands alone, pulled inside
// its work area), resize it (double-click, wheel, scale), and dismiss it.
//
// Pure: the widget reads the windows and the buttons, and applies the results to its bubble
// state on the main thread. Logical units, y upward.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>

#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"

namespace orvix_desktop::widget {

inline constexpr std::chrono::milliseconds kBubbleDragTick{40};

// Sizes a bubble takes and keeps.
struct BubbleSizeLimits {
  float small_to = 0;  // a double-click on a bubble below 150 makes it this large
  float large_to = 0;  // ... and on one of 150 or more this small
  float min = 0;       // the wheel and scale range
  float max = 0;
};
[[nodiscard]] BubbleSizeLimits bubble_size_limits(const BubbleKind& key);

// The size after a double-click.
[[nodiscard]] float toggled_bubble_size(const BubbleKind& key, float size);
// The size after a wheel turn or a scale event of `factor`, kept in range.
[[nodiscard]] float resized_bubble_size(const BubbleKind& key, float size, double factor);
// The factor of a wheel turn: e^(0.0025 × dy), dy in pixels (the kit counts a line as 16).
[[nodiscard]] double wheel_factor(double dy);

// How close a dragged bubble must come to the widget's body to dock into it: farther while a
// caption line stands beside the body.
[[nodiscard]] double drop_onto_widget_distance(bool caption_line);
// The widget's body ending at its anchor: 52 wide and `length` tall upright, else lying.
[[nodiscard]] Rect widget_strip(Point anchor, bool column, double length);
// The distance between two rectangles (0 on an axis where they overlap).
[[nodiscard]] double rect_distance(const Rect& a, const Rect& b);
// A bubble standing alone within 26 of a work-area edge (or beyond it) goes to 10 inside it.
// The new bottom-left corner, or none when it stays.
[[nodiscard]] std::optional<Point> snap_bubble_into(const Rect& bubble, const Rect& work);

// One bubble drag as the widget's follow task keeps it.
struct BubbleDrag {
  BubbleKind key;
  Rect start;          // the bubble's bounds at the press
  bool moved = false;  // went more than 3 from the start on an axis
};

// What one look at a dragged bubble found.
struct BubbleLook {
  std::optional<Rect> bounds;        // none: the bubble's window is gone
  bool buttons_down = false;         // left, right or middle
  std::optional<Rect> widget_strip;  // none: the widget is tucked or has no window
  double drop_distance = 30;
  std::optional<Rect> work;  // the bubble's display's work area
};

struct BubbleDragTick {
  bool done = false;
  bool render = false;
  bool over = false;  // the widget's new over-the-widget flag
  // On a drop that moved: the docked flag of the bubble's size entry, and for the own screen
  // dropped away from the widget, the size it keeps when it leaves the row (its height then).
  std::optional<bool> docked;
  std::optional<float> size_if_was_docked;
  // On a drop away from the widget: where the bubble now stands by itself.
  std::optional<Rect> place;
};

// One tick of the follow task. `over` is the widget's current over-the-widget flag.
[[nodiscard]] BubbleDragTick follow_bubble_drag_tick(BubbleDrag& drag, bool over,
                                                     const BubbleLook& look);

// What dismissing a bubble does.
enum class BubbleDismiss : std::uint8_t { Hidden, CameraOff, ScreenOff };
// Hides a member's bubble, or the current speaker's (taken, so it is hidden also as a member);
// the own camera and screen are turned off by the call.
[[nodiscard]] BubbleDismiss dismiss_bubble(const BubbleKind& key,
                                           std::unordered_set<std::string>& hidden,
                                           std::optional<std::string>& speaker);

}  // namespace orvix_desktop::widget
