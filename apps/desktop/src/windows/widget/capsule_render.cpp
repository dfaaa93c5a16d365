// The widget's render: lays its members out, brings its bubble windows in line, tells the call
// how large each video is shown, places its window and builds its element tree.
#include <algorithm>
#include <map>

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/video_quality.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_windows.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/capsule/window_layout.h"
#include "apps/desktop/src/windows/widget/caption/caption_line.h"
#include "apps/desktop/src/windows/widget/docking/drag_task.h"
#include "apps/desktop/src/windows/widget/docking/tucked_tab.h"
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"
#include "apps/desktop/src/windows/widget/pill/tiles_pill.h"
#include "apps/desktop/src/windows/widget/pill/widget_view.h"
#include "apps/desktop/src/windows/widget/placement.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {
namespace {
namespace sizes = ui::sizes;

// Each shown member's video at its bubble's size in physical pixels; the call picks each
// member's received quality from it.
void choose_bubble_qualities(const Capsule& capsule, const WidgetSummary& summary, double scale,
                             kit::App& app) {
  // Keyed by member, so if two bubbles resolve to the same member, the later one's size stays.
  std::map<kit::EntityId, double> sizes;
  for (const BubbleKey& key : summary.bubbles) {
    const auto member = member_for_widget(capsule, key, app);
    const auto size = capsule.bubble_sizes.find(key);
    // A bubble with no member or no recorded size is left out of the map.
    if (member && size != capsule.bubble_sizes.end()) {
      sizes[member->id()] = size->second.size * scale;
    }
  }
  app.update(capsule.call, [&](call::Call& c, kit::Context<call::Call>&) {
    // A call without an engine has no qualities to choose, so the sizes are dropped.
    if (c.engine) call::choose_widget_qualities(*c.engine, c.members, sizes, app);
  });
}

// Sets the 30-high caption in a slot of 38 so that the remaining 8 lie between it and the body: at
// the slot's top when above, at its bottom when below. The caption must hold an element, as it is
// dereferenced unchecked.
kit::Element caption_slot(std::optional<kit::Element> caption, bool above) {
  kit::Element slot = kit::div().flex().flex_row().justify_end().h(kCaptionSlot).w_full();
  if (above) {
    slot.items_start();
  } else {
    slot.items_end();
  }
  slot.child(std::move(*caption));
  return slot;
}

// Builds the untucked widget as a column of rows for the pill, or as a row of body and side area
// for the standing form. It reads sent_layout and the side flags from the capsule, so render
// places the window before calling it.
kit::Element free_layout(Capsule& c, const WidgetSummary& summary,
                         const std::optional<widget::PanelMode>& hint, float card,
                         kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  const float length = widget_length(summary, c.column);
  const widget::WidgetView view = widget_view_of(c, cx);
  kit::Element tiles = widget::render_capsule_tiles(view, summary, app);
  std::optional<kit::Element> panel;
  // Puts back the 2 units of border that render took off the card's height.
  if (hint) panel = widget::render_capsule_panel(view, *hint, summary, card + 2, !c.column, app);
  std::optional<kit::Element> caption =
      render_caption_line(summary, caption_width(c.column, length, c.sent_layout.width));

  // From top to bottom the order is card, caption, body, with the caption next to the body on
  // either side. The paired conditions exclude each other, so a panel or caption that was moved
  // from is not used a second time.
  if (!c.column) {
    kit::Element col = kit::div().flex().flex_col().size_full().items_end();
    if (panel && c.card_above) col.child(std::move(*panel));
    if (caption && c.extras_above) col.child(caption_slot(std::move(caption), true));
    col.child(std::move(tiles));
    if (caption && !c.extras_above) col.child(caption_slot(std::move(caption), false));
    if (panel && !c.card_above) col.child(std::move(*panel));
    return col;
  }
  // Aligning to the end keeps the body and a shorter side area on the same bottom line, where the
  // anchor is.
  kit::Element row = kit::div().flex().flex_row().size_full().items_end().gap(kBodyGap);
  std::optional<kit::Element> side;
  if (panel || caption) {
    // The side gets what the body (52) and the gap (8) leave: a window of 360 gives 300. The lower
    // bound of 0 covers a sent width under 60, such as a column without a side, which is 52 wide.
    kit::Element area = kit::div().id("side").flex().flex_col().gap(kBodyGap).w(
        std::max(c.sent_layout.width - 60, 0.0f));
    // Card and caption line up on the edge nearest the body, so a narrow card does not float away
    // from it.
    if (c.side_right) {
      area.items_start();
    } else {
      area.items_end();
    }
    if (panel) area.child(std::move(*panel));
    if (caption) area.child(std::move(*caption));
    side = std::move(area);
  }
  if (c.side_right) {
    row.child(std::move(tiles));
    if (side) row.child(std::move(*side));
  } else {
    // Keeps the body at the window's right edge, also when there is no side area; column_layout
    // puts the anchor there in this case.
    row.justify_end();
    if (side) row.child(std::move(*side));
    row.child(std::move(tiles));
  }
  return row;
}

}  // namespace

// Handles a left press on the body: it either opens the call window or starts a drag, never both.
// The click count and whether the widget is tucked decide which.
void press_widget_body(Capsule& capsule, int click_count, kit::Window& window,
                       kit::Context<Capsule>& cx) {
  // Clears the hover first, so it is gone whichever way the press goes.
  set_capsule_hover(capsule, std::nullopt, cx);
  if (widget::widget_body_press(click_count, capsule.tucked_edge.has_value()) ==
      widget::BodyPress::OpenCallWindow) {
    cx.app().update(capsule.call, [](call::Call& c, kit::Context<call::Call>& ccx) {
      call::set_call_option_and_notify(c, true, ccx);
    });
    return;
  }
  start_widget_drag(capsule, window, cx);
}

// The order matters: the members are laid out and summarised, the bubbles and video qualities
// follow from that summary, then the window is placed, and the tree is built last from the placed
// layout. One summary serves the whole pass, so the bubbles, the card and the tiles agree.
kit::Element Capsule::render(kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  // Taken once, on the first render, as this is where the widget receives its window.
  if (!window_id) {
    window_id = window.id();
    this->window = orvix_linux::window::native_handle(app, window);
  }
  layout_capsule_members(*this, app);
  WidgetSummary summary = widget_state_summary(*this, app);
  summary.hint_lines = widget::mute_hint_lines(app.read(call), window, app);
  // The chooser's card is at most as wide as the pill, or as the side (300) of a standing one.
  summary.chooser_lines = widget::chooser_heading_lines(
      app.read(call), column ? 300.f : widget_length(summary, false), window, app);
  // Comes before the qualities are chosen, because those are read from the capsule's bubble_sizes.
  reconcile_bubbles(*this, summary.bubbles, cx);
  choose_bubble_qualities(*this, summary, window.scale(), app);

  const std::optional<widget::PanelMode> hint = capsule_status_hint(*this, app);
  // The card's height without its 2-unit border.
  const float card = hint ? widget::panel_card_height(*hint, summary) - 2 : 0;
  place_capsule_window(*this, summary, hint, card, cx);

  // A tucked widget draws only its tab; the hint and card height are not passed to it.
  kit::Element content = tucked_edge ? render_tab(*this, summary, cx)
                                     : free_layout(*this, summary, hint, card, window, cx);
  // The press handlers hold the widget weakly, so the element tree does not keep it alive.
  const kit::WeakEntity<Capsule> weak = cx.weak_entity();
  // The content box is shifted so that its own anchor lands on anchor_offsets, whatever the
  // window's size is at that moment. With anchor_offsets at 400 and a sent offset_x of 352, the
  // box starts at 48. What reaches past the window is clipped.
  return kit::div()
      .id("capsule")
      .size_full()
      .relative()
      .overflow_hidden()
      .text_color(ui::palette::kText)
      .text_size(sizes::kTextBase)
      .on_mouse_down(kit::MouseButton::Left,
                     [weak](const kit::MouseDownEvent& e, kit::Window& w, kit::App& a) {
                       a.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& ccx) {
                         press_widget_body(c, e.click_count, w, ccx);
                       });
                     })
      .on_mouse_down(kit::MouseButton::Right,
                     [weak](const kit::MouseDownEvent&, kit::Window& w, kit::App& a) {
                       a.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& ccx) {
                         // The hook may be unregistered, and calling an empty std::function
                         // throws, so it is tested first.
                         if (auto& menu = capsule_hooks(a).open_widget_menu) menu(c, w, ccx);
                       });
                     })
      .child(kit::div()
                 .absolute()
                 .left(anchor_offsets.first - sent_layout.offset_x)
                 .top(anchor_offsets.second - sent_layout.offset_y)
                 .w(sent_layout.width)
                 .h(sent_layout.height)
                 .child(std::move(content)));
}

}  // namespace orvix_desktop::widget
