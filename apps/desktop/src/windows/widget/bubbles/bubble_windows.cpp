/*
 * Keeps the bubble windows in step with the keys the widget wants, and works out where the docked
 * ones belong. reconcile_bubbles updates the widget's records at once but defers the opening and
 * closing of windows; open_bubble_window later reports its result back through the weak handle.
 * place_bubbles then reads those records and returns placements for the windows that are out of
 * place, leaving it to the caller to apply them. open_bubbles, bubbles_opening and bubble_sizes
 * are the state these steps share, keyed by bubble.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_windows.h"

#include <algorithm>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_geometry.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_window.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

namespace {

bool wanted_key(const std::vector<BubbleKey>& wanted, const BubbleKey& key) {
  return std::ranges::find(wanted, key) != wanted.end();
}

// The own screen's width over height when the summary knows none.
constexpr float kDefaultScreenAspect = 1.6f;

}  // namespace

void reconcile_bubbles(Capsule& capsule, const std::vector<BubbleKey>& wanted,
                       kit::Context<Capsule>& cx) {
  for (auto it = capsule.open_bubbles.begin(); it != capsule.open_bubbles.end();) {
    if (wanted_key(wanted, it->first)) {
      ++it;
      continue;
    }
    // The size entry outlives the window, so a bubble that returns has the size the user gave it.
    if (auto size = capsule.bubble_sizes.find(it->first); size != capsule.bubble_sizes.end()) {
      size->second.docked = true;  // a bubble that comes back rides with the widget again
    }
    // Copied before the erase, which destroys the entry; the deferred close needs the handle
    // afterwards.
    const CapsuleWindow window = it->second;
    it = capsule.open_bubbles.erase(it);
    cx.app().defer([window](kit::App& app) { close_stale_bubble_window(app, window); });
  }
  for (const BubbleKey& key : wanted) {
    // try_emplace leaves an existing entry alone, so the initial size counts only the first time a
    // key is wanted.
    capsule.bubble_sizes.try_emplace(key, BubbleSize{initial_bubble_size(key), true});
    // The window opens later, so a second call before then finds the key in neither open_bubbles
    // nor the wanted windows' records; bubbles_opening is what stops it from opening a twin.
    if (capsule.open_bubbles.contains(key) || capsule.bubbles_opening.contains(key)) continue;
    capsule.bubbles_opening.insert(key);
    cx.app().defer([key, call = capsule.call, widget = cx.weak_entity()](kit::App& app) {
      open_bubble_window(app, key, call, widget);
    });
  }
}

void open_bubble_window(kit::App& app, BubbleKey key, kit::Entity<call::Call> call,
                        kit::WeakEntity<Capsule> widget) {
  const float size = initial_bubble_size(key);
  const bool follows_call =
      key.kind == BubbleKey::Kind::Followed || key.kind == BubbleKey::Kind::OwnScreen;
  auto opened = app.open_window<widget::Bubble>(
      extra_window_options(size, size), [&](kit::Window&, kit::App& a) {
        return a.new_entity<widget::Bubble>([&](kit::Context<widget::Bubble>& cx) {
          widget::Bubble view{.key = key, .call = call, .widget = widget};
          if (follows_call) {
            view.call_observation = cx.observe(
                call, [](widget::Bubble&, kit::Context<widget::Bubble>& bcx) { bcx.notify(); });
          }
          return view;
        });
      });
  // Stays empty when the window could not be opened. The update below then only removes the
  // opening mark, so a later reconcile can try again.
  std::optional<CapsuleWindow> record;
  if (!opened) {
    logging::logger(logging::Target::Widget)->warn("open bubble: {}", opened.error().message);
  } else {
    const kit::Window* window = app.window(opened->id());
    // The native handle may be none even for an open window; place_bubbles passes over such a
    // bubble.
    record = CapsuleWindow{opened->any(), window ? lw::native_handle(app, *window) : std::nullopt};
  }
  // The widget's update must not run inside the widget's own update: this runs deferred.
  const bool alive = app.update_weak(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
    c.bubbles_opening.erase(key);
    if (!record) return;
    // Recorded even if the key is no longer wanted by now; the next reconcile then finds it among
    // the open ones and closes it.
    c.open_bubbles.insert_or_assign(key, *record);
    cx.notify();
  });
  // Without a widget there is no record through which the new window would ever be closed, so it
  // is closed here.
  if (!alive && opened) app.close_window(opened->id());
}

void close_stale_bubble_window(kit::App& app, const CapsuleWindow& window) {
  // The close was deferred, so the window may have gone in the meantime.
  if (app.quitting() || !app.window(window.handle.id())) return;
  if (window.native) {
    // The links and the native window are dealt with while the handle still belongs to an open
    // window, before the kit closes it.
    lw::forget_window_links(app, *window.native);
    if (lw::WindowLayer* layer = lw::window_layer(app)) layer->native().hide(*window.native);
  }
  app.close_window(window.handle.id());
}

std::vector<lw::WindowPlacement> place_bubbles(Capsule& capsule, const WidgetSummary& summary,
                                               kit::App& app) {
  std::vector<lw::WindowPlacement> placements;
  lw::WindowLayer* layer = lw::window_layer(app);
  if (!capsule.window || !layer) return placements;
  lw::NativeWindows& native = layer->native();
  const Rect bounds = lw::window_logical_bounds(native, *capsule.window);
  const Point anchor =
      widget::widget_anchor(capsule.anchor_known, capsule.anchor, bounds, capsule.anchor_offsets);
  // If the display's work area is unknown, the widget's own bounds stand in for it.
  const Rect work = lw::window_display_work_area(native, *capsule.window).value_or(bounds);
  const bool tucked = capsule.tucked_edge.has_value();
  const float aspect = summary.own_screen_aspect.value_or(kDefaultScreenAspect);
  // Asks for the lying length even in a column, since bubble_shape uses it only for the own screen
  // in the pill layout.
  const float length = widget_length(summary, false);

  std::vector<BubbleToPlace> bubbles;
  std::vector<lw::NativeId> ids;
  for (const BubbleKey& key : summary.bubbles) {
    // The dragged bubble follows the pointer; placing it here would pull it back to its spot in
    // the middle of the drag.
    if (capsule.dragged_bubble && *capsule.dragged_bubble == key) continue;
    const auto open = capsule.open_bubbles.find(key);
    const auto size = capsule.bubble_sizes.find(key);
    if (open == capsule.open_bubbles.end() || !open->second.native ||
        size == capsule.bubble_sizes.end() || !size->second.docked) {
      continue;
    }
    const lw::NativeId id = *open->second.native;
    // A tucked widget shapes the own screen as a column does, from its stored height: 124 at
    // aspect 1.6 gives 198 × 124, whatever the body's length.
    BubbleToPlace b{
        .shape = bubble_shape(key, size->second.size, capsule.column || tucked, length, aspect)};
    if (tucked) {
      b.current = lw::window_logical_bounds(native, id);
      b.own_work = lw::window_display_work_area(native, id);
    }
    // Both lists grow together, and arrange_bubbles keeps the order, so spots[i] belongs to
    // ids[i].
    bubbles.push_back(b);
    ids.push_back(id);
  }
  const std::vector<BubbleSpot> spots =
      arrange_bubbles({.anchor = anchor,
                       .work = work,
                       .column = capsule.column,
                       .tucked = tucked,
                       .extras_above = capsule.extras_above,
                       .side_right = capsule.side_right,
                       .caption = summary.caption.kind != Caption::Kind::Off},
                      bubbles);
  const auto& links = layer->placer().links();
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const BubbleSpot& spot = spots[i];
    const lw::NativeId id = ids[i];
    const bool linked = std::ranges::any_of(links, [&](const lw::WindowLink& l) {
      return l.follower == id && l.leader == *capsule.window;
    });
    // A window that is visible, exactly in its spot and linked as it should be is left out. The
    // link is compared too, because a bubble can have the right bounds and still not ride with the
    // widget, or ride when it should stand alone.
    if (native.is_visible(id) && lw::window_logical_bounds(native, id) == spot.rect &&
        linked == spot.riding) {
      continue;
    }
    // A riding bubble names the widget window as its leader; one beside a tucked widget has none.
    placements.push_back({.radius = spot.radius,
                          .leader = spot.riding ? std::optional(*capsule.window) : std::nullopt,
                          .hwnd = id,
                          .x = spot.rect.x,
                          .y = spot.rect.y,
                          .w = spot.rect.w,
                          .h = spot.rect.h});
  }
  return placements;
}

}  // namespace orvix_desktop::widget
