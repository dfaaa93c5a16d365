// The content of one bubble window around the floating widget: a member's face (their camera, or
// their initials on their colour) with a speaking ring, a name pill and, under the pointer, a
// button that hides the bubble; or the user's own shared screen with its status and Stop.
//
//   kit::Element root = widget::render_bubble(input, app);
//
// Main thread, inside the bubble view's render. The render reads the Call and the Member (the
// bubble view renders again at each change of the call) and answers the gestures through
// `BubbleHandlers`, which do nothing once the widget is gone.
#pragma once

#include <functional>
#include <optional>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"
#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::widget {

// Corner radius of a bubble of w × h: round when about square, a pill up to 180 high, then
// sliding down to 26 at 250 high and beyond. Not used by the own screen's bubble.
[[nodiscard]] float bubble_corner_radius(float w, float h);

// Top-left corner of the 24 × 24 hide button of a bubble w wide with corner radius r: its centre
// on the circle of radius r − 17 around the corner's centre, at 45° towards the top right.
[[nodiscard]] kit::Point hide_button_position(float w, float r);

// What the bubble asks of the widget. Each is optional.
struct BubbleHandlers {
  std::function<void(kit::App&, bool hovered)> set_hovered;
  // A single left press: arm the window's native drag, then hand the press to the widget.
  std::function<void(kit::App&, kit::Window&)> press;
  std::function<void(kit::App&)> toggle_size;  // a double press
  std::function<void(kit::App&, float factor)> scale;
  std::function<void(kit::App&)> dismiss;  // the hide button
};

struct BubbleInput {
  BubbleKind kind;
  kit::Entity<call::Call> call;
  // The member the bubble shows (none for a member who left, or once the widget is gone);
  // ignored for the own screen, which shows the Call's own Member.
  std::optional<kit::Entity<call::Member>> member;
  bool hovered = false;
  kit::Size size;  // the bubble window's size
  BubbleHandlers handlers;
};

[[nodiscard]] kit::Element render_bubble(const BubbleInput& input, kit::App& app);

}  // namespace orvix_desktop::widget
