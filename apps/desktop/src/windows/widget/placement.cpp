/*
 * Turns the capsule's state into the position and size of the widget window, once per render. The
 * anchor comes first, from a pending move or from the window's present bounds; the layout is
 * computed around it, and a decision then compares that layout with the last one sent. A move or
 * resize is posted with two callbacks: one stores the new anchor offsets, the other places the
 * docked bubbles again. The capsule carries the state between runs: anchor, anchor_known,
 * anchor_offsets and sent_layout.
 */
#include "apps/desktop/src/windows/widget/placement.h"

#include <algorithm>

#include "apps/desktop/src/windows/widget/bubbles/bubble_geometry.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_windows.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

namespace {

// Used for the bubble shapes while the summary has no aspect for the own screen.
constexpr float kDefaultScreenAspect = 1.6f;

// The first update of a placement: the window now has these anchor offsets. The content was
// drawn inset for them; it is drawn again without the inset.
std::function<void(Capsule&, kit::Context<Capsule>&)> store_offsets(float x, float y,
                                                                    bool clear_known) {
  // The values are captured by copy because the callback runs after the render that made it has
  // returned.
  return [x, y, clear_known](Capsule& c, kit::Context<Capsule>& cx) {
    // Compared before the assignment below; the other way round the pairs would match and the
    // redraw would be lost.
    if (c.anchor_offsets != std::pair{x, y}) cx.notify();
    c.anchor_offsets = {x, y};
    // Set for a Move, whose target was the stored anchor; a Place leaves the flag as it is.
    if (clear_known) c.anchor_known = false;
  };
}

// The second update: where the docked bubbles go now that the window is placed.
std::vector<lw::WindowPlacement> riders(Capsule& c, kit::Context<Capsule>& cx) {
  // The summary is built afresh, since the state may have changed between the render and this
  // callback.
  return place_bubbles(c, widget_state_summary(c, cx.app()), cx.app());
}

}  // namespace

float tallest_docked_bubble(const Capsule& capsule, const WidgetSummary& summary) {
  // False asks for the pill's length even while the capsule is a column, unlike the length used
  // for the window below.
  const float length = widget_length(summary, false);
  const float aspect = summary.own_screen_aspect.value_or(kDefaultScreenAspect);
  float tallest = 0;
  for (const BubbleKey& key : summary.bubbles) {
    const auto size = capsule.bubble_sizes.find(key);
    // A bubble counts only when it is open, has a recorded size and is docked; one listed in the
    // summary but not yet measured adds no height.
    if (!capsule.open_bubbles.contains(key) || size == capsule.bubble_sizes.end() ||
        !size->second.docked) {
      continue;
    }
    tallest = std::max(tallest, bubble_shape(key, size->second.size, false, length, aspect).height);
  }
  return tallest;
}

void place_capsule_window(Capsule& capsule, const WidgetSummary& summary,
                          const std::optional<widget::PanelMode>& hint, float card,
                          kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  // Kept in a local because the reset below clears the evidence, and the move decision still needs
  // it.
  const bool had_pending = capsule.pending_move.has_value();
  if (had_pending) {
    capsule.anchor = *capsule.pending_move;
    capsule.anchor_known = true;
    capsule.pending_move.reset();
  }
  lw::WindowLayer* layer = lw::window_layer(app);
  // Comes after the pending move is taken, so a move requested before the window exists survives
  // in the anchor.
  if (!capsule.window || !layer) return;
  lw::NativeWindows& native = layer->native();
  const lw::NativeId id = *capsule.window;
  const Rect bounds = lw::window_logical_bounds(native, id);
  // Works from the offsets last applied to the window, not those last sent, because the bounds
  // just read belong to the applied layout.
  capsule.anchor =
      widget::widget_anchor(capsule.anchor_known, capsule.anchor, bounds, capsule.anchor_offsets);
  // Without a display for the window, its own bounds serve as the work area.
  const Rect work = lw::window_display_work_area(native, id).value_or(bounds);
  const float length = widget_length(summary, capsule.column);

  const WindowLayout layout =
      widget_window_layout({.column = capsule.column,
                            .tucked = capsule.tucked_edge,
                            .anchor = capsule.anchor,
                            .work = work,
                            .length = length,
                            .faces = static_cast<int>(summary.faces.size()),
                            .free_position = capsule.free_position,
                            .hint = hint,
                            .card = card,
                            .caption = summary.caption.kind != Caption::Kind::Off,
                            .bubble_height = tallest_docked_bubble(capsule, summary)});
  // The layout may return another anchor than it was given, so the result is stored before the
  // decision and the move read it.
  capsule.anchor = layout.anchor;
  capsule.card_above = layout.card_above;
  capsule.extras_above = layout.extras_above;
  capsule.side_right = layout.side_right;

  const SentLayout next{layout.width, layout.height, layout.offset_x, layout.offset_y};
  // A reference into the capsule: it shows the previous layout only until sent_layout is assigned
  // in the switch.
  const SentLayout& sent = capsule.sent_layout;
  const MoveDecision decision = decide_widget_move({.tucked = capsule.tucked_edge.has_value(),
                                                    .anchor_known = capsule.anchor_known,
                                                    .had_pending = had_pending,
                                                    .bounds = bounds,
                                                    .anchor = capsule.anchor,
                                                    .width = next.width,
                                                    .height = next.height,
                                                    .offset_x = next.offset_x,
                                                    .offset_y = next.offset_y,
                                                    .sent_width = sent.width,
                                                    .sent_height = sent.height,
                                                    .sent_offset_x = sent.offset_x,
                                                    .sent_offset_y = sent.offset_y});
  // The posted work holds the capsule weakly, so a queued move does not keep it alive.
  const kit::WeakEntity<Capsule> weak = cx.weak_entity();
  switch (decision.kind) {
    case MoveDecision::Kind::Nothing:
      break;
    case MoveDecision::Kind::Move:
      lw::move_window_with_riders<Capsule>(
          app, weak, id, capsule.anchor.x, capsule.anchor.y, next.width, next.height, next.offset_x,
          next.offset_y, store_offsets(next.offset_x, next.offset_y, true), riders);
      // Recorded when sent, not when applied, so a render before the next loop turn compares with
      // the request already queued.
      capsule.sent_layout = next;
      break;
    case MoveDecision::Kind::Place: {
      // Ties the point at the previously sent offsets to the new offsets. If the sent offset_y was
      // 40 and the next is 240, the point 40 into the old window becomes the point 240 into the
      // new one, so the anchor can stay put while the window grows around it. It must be built
      // before sent_layout is overwritten.
      const lw::WindowAnchor anchor{.kind = lw::WindowAnchor::Kind::Point,
                                    .from_x = sent.offset_x,
                                    .from_y = sent.offset_y,
                                    .to_x = next.offset_x,
                                    .to_y = next.offset_y};
      lw::place_window_with_riders<Capsule>(app, weak, id, next.width, next.height, 0, anchor,
                                            store_offsets(next.offset_x, next.offset_y, false),
                                            riders);
      capsule.sent_layout = next;
      break;
    }
  }
  // Runs for every decision, Nothing included, since bubbles can change while the window stays;
  // after a move or resize the riders place them once more.
  lw::place_windows(app, place_bubbles(capsule, summary, app));
}

}  // namespace orvix_desktop::widget
