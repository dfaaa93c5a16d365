// The widget's render: lays its members out, brings its bubble windows in line, tells the call
// how large each video is shown, places its window and builds its element tree.
#include <algorithm>
#include <map>

#include "apps/desktop/src/call/call_leg.h"
#include "apps/desktop/src/call/video_quality.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/widget/bubble_windows.h"
#include "apps/desktop/src/widget/capsule.h"
#include "apps/desktop/src/widget/capsule_hooks.h"
#include "apps/desktop/src/widget/capsule_summary.h"
#include "apps/desktop/src/widget/render_caption.h"
#include "apps/desktop/src/widget/render_layout.h"
#include "apps/desktop/src/widget/render_place.h"
#include "apps/desktop/src/widget/render_tab.h"
#include "platform/kit/app.h"
#include "platform/kit/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::capsule {
namespace {

// Each shown member's video at its bubble's size in physical pixels; the call picks each
// member's received quality from it.
void choose_bubble_qualities(const Capsule& capsule, const WidgetSummary& summary, double scale,
                             kit::App& app) {
  // Keyed by the member's entity id, which is how the call looks its members up. A bubble whose
  // member is not found adds no entry.
  std::map<kit::EntityId, double> sizes;
  for (const BubbleKey& key : summary.bubbles) {
    const auto member = member_for_widget(capsule, key, app);
    const auto size = capsule.bubble_sizes.find(key);
    // Both lookups can miss: a bubble key may match no member of the call, and a bubble may have
    // no size on record yet. Such a bubble is skipped for this render.
    if (member && size != capsule.bubble_sizes.end()) {
      // Bubble sizes are in logical pixels, video is chosen in physical ones: a bubble of 96 at
      // scale 1.5 asks for 144.
      sizes[member->id()] = size->second.size * scale;
    }
  }
  // Without an engine nothing is chosen. The call's context stays unused, so this step itself does
  // not notify the call's observers from inside a render.
  app.update(capsule.call, [&](call::Call& c, kit::Context<call::Call>&) {
    if (c.engine) call::choose_widget_qualities(*c.engine, c.members, sizes, app);
  });
}

// The body when no tiles are plugged in: the faces on a dark pill.
kit::Element plain_body(const WidgetSummary& summary, float length, bool column, kit::App& app) {
  // The pill is flex_none, so it keeps the length it is given when a card or caption shares the
  // space with it.
  kit::Element body = kit::div()
                          .id("body")
                          .flex()
                          .items_center()
                          .justify_center()
                          .gap(6)
                          .flex_none()
                          .rounded(26)
                          .bg(kit::rgb(0x17181D))
                          .border(1, kit::rgba(0xFFFFFF, 0.14f));
  // The length runs along the faces and the thickness across them, so the two swap between height
  // and width with the direction.
  if (column) {
    body.flex_col().w(kBodyThickness).h(length);
  } else {
    body.flex_row().w(length).h(kBodyThickness);
  }
  for (const auto& face : summary.faces) {
    body.child(ui::avatar(app.read(face).name, 40));
  }
  return body;
}

// The caption must hold a value, since it is dereferenced unchecked; both calls test it first. The
// slot has a fixed height, and the caption sits at its edge away from the tiles: the top when the
// slot is above them, the bottom when below.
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

// Builds the tiles, the card's panel and the caption first, then orders them by the flags in the
// Capsule. A row of faces stacks its extras above or below; a column puts them to one side. An
// unset hook gives the plain pill, or no panel.
kit::Element free_layout(Capsule& c, const WidgetSummary& summary,
                         const std::optional<widget::PanelMode>& hint, float card,
                         kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  const CapsuleHooks& hooks = capsule_hooks(app);
  const float length = widget_length(summary, c.column);
  kit::Element tiles = hooks.render_tiles ? hooks.render_tiles(c, summary, window, cx)
                                          : plain_body(summary, length, c.column, app);
  std::optional<kit::Element> panel;
  if (hint && hooks.render_panel) {
    panel = hooks.render_panel(c, *hint, summary, card + 2, !c.column, window, cx);
  }
  std::optional<kit::Element> caption =
      render_caption_line(summary, caption_width(c.column, length, c.sent_layout.width));

  // The caption is next to the tiles in either place, with the panel beyond it when both are on
  // one side. A moved-from optional still tests true, so the opposite flags in each pair of tests
  // are what keep a piece from being added twice.
  if (!c.column) {
    kit::Element col = kit::div().flex().flex_col().size_full().items_end();
    if (panel && c.card_above) col.child(std::move(*panel));
    if (caption && c.extras_above) col.child(caption_slot(std::move(caption), true));
    col.child(std::move(tiles));
    if (caption && !c.extras_above) col.child(caption_slot(std::move(caption), false));
    if (panel && !c.card_above) col.child(std::move(*panel));
    return col;
  }
  kit::Element row = kit::div().flex().flex_row().size_full().items_end().gap(kBodyGap);
  std::optional<kit::Element> side;
  if (panel || caption) {
    // The side area takes the sent width less 60 and never goes negative: a width of 300 leaves
    // 240, a width of 40 leaves 0.
    kit::Element area = kit::div().id("side").flex().flex_col().gap(kBodyGap).w(
        std::max(c.sent_layout.width - 60, 0.0f));
    // Panel and caption line up against the tiles: at the left of the area when it is on their
    // right, at its right end otherwise.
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
    // With the side area on the left or absent, the tiles stay at the right end of the row.
    row.justify_end();
    if (side) row.child(std::move(*side));
    row.child(std::move(tiles));
  }
  return row;
}

}  // namespace

// Clears the hover before anything else, so neither a drag nor the opening call window starts with
// a hover still set. Then the click count and whether the widget is tucked decide between the two.
void press_widget_body(Capsule& capsule, int click_count, kit::Window& window,
                       kit::Context<Capsule>& cx) {
  set_capsule_hover(capsule, std::nullopt, cx);
  if (widget::widget_body_press(click_count, capsule.tucked_edge.has_value()) ==
      widget::BodyPress::OpenCallWindow) {
    // The control bar's minimal button makes this same call with false. The return below keeps the
    // press that opens the call window from also starting a drag.
    cx.app().update(capsule.call, [](call::Call& c, kit::Context<call::Call>& ccx) {
      call::set_call_option_and_notify(c, true, ccx);
    });
    return;
  }
  start_widget_drag(capsule, window, cx);
}

kit::Element Capsule::render(kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  // Runs on the first render only. The parameter hides the member of the same name, hence this->
  // on the native handle.
  if (!window_id) {
    window_id = window.id();
    this->window = orvix_linux::window::native_handle(app, window);
  }
  // The layout runs before the summary is taken. That one summary then feeds the bubbles, the
  // qualities, the card height, the placement and the tree, so they agree within a render.
  layout_capsule_members(*this, app);
  const WidgetSummary summary = widget_state_summary(*this, app);
  reconcile_bubbles(*this, summary.bubbles, cx);
  choose_bubble_qualities(*this, summary, window.scale(), app);

  const std::optional<widget::PanelMode> hint = capsule_status_hint(*this, app);
  // The card's height depends on what it will show; with no hint it is 0.
  const float card = hint ? card_height(*hint, {.offer_transcript = summary.offer_transcript,
                                                .on_hold = summary.on_hold,
                                                .others = static_cast<int>(summary.others.size()),
                                                .hint_has_action = summary.hint_has_action})
                          : 0;
  // Placement comes before the tree is built, because the tree reads sent_layout and
  // anchor_offsets and must see what they are for this render.
  place_capsule_window(*this, summary, hint, card, cx);

  // A tucked widget draws its tab alone, with no panel or caption, even while a hint is set.
  kit::Element content = tucked_edge ? render_tab(*this, summary, cx)
                                     : free_layout(*this, summary, hint, card, window, cx);
  const kit::WeakEntity<Capsule> weak = cx.weak_entity();
  // The root fills the window and clips. The content box inside it has the size last sent and is
  // shifted by the anchor offset less the layout's own: an anchor offset of 20 with a layout
  // offset of 8 puts it at 12.
  return kit::div()
      .id("capsule")
      .size_full()
      .relative()
      .overflow_hidden()
      .text_color(kit::rgb(0xF2F3F5))
      .text_size(13)
      .on_mouse_down(kit::MouseButton::Left,
                     [weak](const kit::MouseDownEvent& e, kit::Window& w, kit::App& a) {
                       // The listeners hold the widget weakly, so a press that arrives after it
                       // has gone does nothing.
                       a.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& ccx) {
                         press_widget_body(c, e.click_count, w, ccx);
                       });
                     })
      .on_mouse_down(kit::MouseButton::Right,
                     [weak](const kit::MouseDownEvent&, kit::Window& w, kit::App& a) {
                       a.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& ccx) {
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

}  // namespace orvix_desktop::capsule
