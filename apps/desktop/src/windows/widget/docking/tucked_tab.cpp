/*
 * Draws the tab that stands in for a widget tucked into a screen edge and brings the widget back
 * out on a click. Rendering takes the edge from the capsule and the faces from the summary, then
 * lays out one coloured dot per face. The click listener holds the widget weakly and runs the
 * untuck step, which clears the edge, works out a position inside the display's work area and
 * leaves it in `pending_move` for the widget to apply.
 */
#include "apps/desktop/src/windows/widget/docking/tucked_tab.h"

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {
namespace sizes = ui::sizes;

namespace lw = orvix_linux::window;

constexpr float kFaceDot = 9;  // one dot per face in the tab

// The order matters: muting rules out green even while `speaking` is set, and red is kept for the
// user. Another member who is muted therefore gets the neutral dot.
kit::Color dot_colour(const call::Member& member) {
  if (member.speaking && !member.muted) return ui::palette::kGreen;
  if (member.is_self && member.muted) return ui::palette::kRed;
  return ui::palette::kTabDot;
}

// The values run clockwise from the top left, so a tab at the left edge, {0, 9, 9, 0}, is round at
// its top right and bottom right.
kit::Corners tab_corners(shell::Edge edge) {
  constexpr float r = 9;
  switch (edge) {
    case shell::Edge::Left:
      return {0, r, r, 0};
    case shell::Edge::Right:
      return {r, 0, 0, r};
    case shell::Edge::Top:
      return {0, 0, r, r};
    case shell::Edge::Bottom:
      return {r, r, 0, 0};
  }
  return {};
}

kit::Element render_tab(Capsule& capsule, const WidgetSummary& summary, kit::Context<Capsule>& cx) {
  // With no edge set the tab is laid out as one at the bottom: a row, rounded at the top.
  const shell::Edge edge = capsule.tucked_edge.value_or(shell::Edge::Bottom);
  const bool upright = edge == shell::Edge::Left || edge == shell::Edge::Right;
  kit::Element tab = kit::div()
                         .id("tab")
                         .size_full()
                         .flex()
                         .items_center()
                         .justify_center()
                         .gap(sizes::kSpaceXs)
                         .bg(ui::palette::kBubbleHide)
                         .hover(kit::StyleRefinement{}.bg(ui::palette::kSurface))
                         .border(sizes::kHairline, ui::palette::kTabBorder)
                         .corners(tab_corners(edge));
  if (upright) {
    tab.flex_col();
  } else {
    tab.flex_row();
  }
  for (const auto& face : summary.faces) {
    tab.child(
        kit::div().size(kFaceDot).flex_none().rounded_full().bg(dot_colour(cx.app().read(face))));
  }
  // The listener keeps only a weak handle, so a click that comes after the widget has gone does
  // nothing.
  const kit::WeakEntity<Capsule> weak = cx.weak_entity();
  return std::move(tab)
      .on_mouse_down(kit::MouseButton::Left, [](const kit::MouseDownEvent&, kit::Window& w,
                                                kit::App&) { w.stop_propagation(); })
      .on_click([weak](const kit::ClickEvent&, kit::Window&, kit::App& app) {
        app.update_weak(weak,
                        [](Capsule& c, kit::Context<Capsule>& ccx) { untuck_widget(c, ccx); });
      });
}

void untuck_widget(Capsule& capsule, kit::Context<Capsule>& cx) {
  // Without this check a repeated call would queue another move for a widget that is already out.
  if (!capsule.tucked_edge) return;
  capsule.tucked_edge.reset();
  // Stays empty when there is no window layer or no window yet; the position is then worked out
  // without a work area.
  std::optional<Rect> work;
  if (lw::WindowLayer* layer = lw::window_layer(cx.app()); layer && capsule.window) {
    work = lw::window_display_work_area(layer->native(), *capsule.window);
  }
  // Taken after the edge is cleared, so the length is computed from the untucked state.
  const float length = widget_length(widget_state_summary(capsule, cx.app()), capsule.column);
  const auto [x, y] = widget::keep_pill_in_area(capsule.free_position.x, capsule.free_position.y,
                                                length, capsule.column, work);
  capsule.pending_move = Point{x, y};
  cx.notify();
}

}  // namespace orvix_desktop::widget
