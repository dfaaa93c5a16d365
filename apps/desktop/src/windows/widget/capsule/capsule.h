// Capsule: the root view of the floating call widget, the small frameless window that shows a
// running call as a lying pill (or an upright column at a left or right screen edge), with an
// optional card beside it, a caption line, bubble windows around it and an outline window that
// previews where a dragged widget will land.
//
//   auto view = app.insert(widget::make_capsule(call, window_width, window_height));
//
// The window manager opens the widget's window through the `capsule` view hook
// (register_capsule_view, capsule_view.h); the kit owns the view, which lives as long as its
// window. Main thread only: every field is touched inside updates of the view. Tasks the view
// runs hold weak handles of it and end when it goes; dropping a task slot ends its task.
//
// Other parts of the widget plug in through `capsule_hooks(app)` (the body's tiles, the card,
// the bubble content, the drag and hover tasks), so that each is written once, in its own file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/state/shell/dock_edge.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "apps/desktop/src/windows/widget/capsule/member_digest.h"
#include "apps/desktop/src/windows/widget/capsule/member_slots.h"
#include "apps/desktop/src/windows/widget/capsule/press_rules.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"
#include "platform/linux/window/geometry.h"
#include "platform/linux/window/native_windows.h"

namespace kit {
class Window;
}

namespace orvix_desktop::widget {

using orvix_linux::window::NativeId;
using orvix_linux::window::Rect;
// Which bubble window: a member's camera, the followed speaker, the own camera or screen.
using BubbleKey = widget::BubbleKind;

// Orders bubble keys so they can key a map: by kind, then by identity.
struct BubbleKeyLess {
  bool operator()(const BubbleKey& a, const BubbleKey& b) const {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.kind == BubbleKey::Kind::Member && a.identity < b.identity;
  }
};

// One of the widget's extra windows (outline or bubble): the kit's window and its native id
// (none when the window system has none, e.g. offscreen).
struct CapsuleWindow {
  kit::AnyWindowHandle handle;
  std::optional<NativeId> native;
};

// A bubble's size (its diameter, or its height for the own screen) and whether it rides with
// the widget (docked) or keeps its own place (dropped away from the widget).
struct BubbleSize {
  float size = 0;
  bool docked = true;
  friend bool operator==(const BubbleSize&, const BubbleSize&) = default;
};

// The widget window's size and where the anchor sits inside it (from the top-left corner,
// y downward), as last sent by the render.
struct SentLayout {
  float width = 0;
  float height = 0;
  float offset_x = 0;
  float offset_y = 0;
  friend bool operator==(const SentLayout&, const SentLayout&) = default;
};

struct Capsule {
  // ---- window and geometry (logical units, y upward)
  std::optional<kit::WindowId> window_id;  // the widget's own kit window, once rendered
  std::optional<NativeId> window;          // its native id, when the window system has one
  Point anchor;                            // bottom-right corner of the body
  bool anchor_known = false;          // else derived from the window's bounds and `anchor_offsets`
  std::optional<Point> pending_move;  // a new anchor asked for by a drop or untuck
  std::pair<float, float> anchor_offsets{0, 0};  // applied by the placement tasks
  SentLayout sent_layout;
  Point free_position;  // where a tucked widget returns to
  bool column = false;  // upright column at a left or right edge
  std::optional<shell::Edge> tucked_edge;
  // Placement flags written by the render.
  bool card_above = false;    // pill: the card sits above the body
  bool extras_above = false;  // pill: the caption and the bubbles go above the body
  bool side_right = false;    // column: card and caption stand to the right

  // ---- outline window
  std::optional<CapsuleWindow> outline_window;
  bool outline_opening = false;
  std::optional<Rect> outline_rect;  // where the outline should show; none hides it
  bool outline_shown = false;        // the last placement sent showed it
  Rect outline_sent;                 // the rectangle of that placement

  // ---- call
  kit::Entity<call::Call> call;
  std::optional<call::PokeInvitation> poke_seen;
  std::map<kit::EntityId, widget::MemberDigest> member_digests;
  std::map<kit::EntityId, kit::Subscription> member_observations;  // one per member
  std::vector<kit::Subscription> observers;                        // of the call and its transcript
  // Face slots, the followed member (the person of the followed bubble, with the time of the
  // choice) and the hidden members (`hidden_bubbles`, never emptied while the widget lives).
  widget::SlotState members;

  // ---- hover, drag and hold
  std::optional<HoveredControl> hovered_control;
  // Task slots: storing a task drops (ends) the older one; `= {}` ends it.
  kit::TaskHandle<void> tile_hover_task;
  kit::TaskHandle<void> hover_hint_task;
  kit::TaskHandle<void> drag_task;  // the widget's drag or a bubble's: a new one ends the other
  kit::TaskHandle<void> mic_hold_task;
  kit::TaskHandle<void> menu_task;
  bool press_became_hold = false;  // the click that ends the press is swallowed
  bool hold_talking = false;
  widget::TilePress tile_press;  // a press on a member tile, not yet a drag

  // ---- bubbles
  std::map<BubbleKey, CapsuleWindow, BubbleKeyLess> open_bubbles;
  std::set<BubbleKey, BubbleKeyLess> bubbles_opening;
  // Outlives the windows: a bubble that comes back gets its last size.
  std::map<BubbleKey, BubbleSize, BubbleKeyLess> bubble_sizes;
  std::optional<BubbleKey> dragged_bubble;
  bool over_widget = false;  // a dragged bubble hovers over the widget's strip

  kit::Element render(kit::Window& window, kit::Context<Capsule>& cx);
};

// A new widget for `call` in a window of the given size: pill, untucked, nothing hovered, no
// outline, every slot empty, and the anchor at the window's bottom-right corner.
[[nodiscard]] Capsule make_capsule(kit::Entity<call::Call> call, float window_width,
                                   float window_height);

// Changes the hovered control: drops the tile-hover task, renders again on a change and starts
// the hover-hint task when a control is set and none runs.
void set_capsule_hover(Capsule& capsule, std::optional<HoveredControl> value,
                       kit::Context<Capsule>& cx);

// A primary press on the body: closes the card; a double click on the untucked widget asks the
// call for its call window, anything else (any click on a tucked one) starts the drag.
void press_widget_body(Capsule& capsule, int click_count, kit::Window& window,
                       kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
