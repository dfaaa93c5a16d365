/*
 * Turns logical placement requests into native bounds, shapes and visibility, and keeps riding
 * windows at a fixed pixel offset from their leader. A request is converted to physical pixels,
 * the client area is moved, the shape is cut to the resulting size, and the link is measured last
 * from where both windows really ended up. Two records carry state between calls: the link list
 * and the shape last applied to each window. Location events read both, so moves made here can
 * come back in as events; the borrow flag tells the event handler to leave the links alone while
 * another method walks them.
 */
#include "platform/linux/window/window_placer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/round_rect_region.h"
#include "platform/linux/window/window_log.h"

namespace orvix_linux::window {

// Holds the borrow flag for one scope. The destructor clears it on every way out, so an early
// return can't leave the links locked against later events.
class WindowPlacer::Borrow {
 public:
  explicit Borrow(WindowPlacer& placer) : placer_(placer) {
    // A nested borrow could change the vector under the outer walk's iterators, so the program
    // stops instead of going on with a broken list.
    if (placer_.links_borrowed_) {
      window_log()->critical("window links borrowed twice");
      std::abort();
    }
    placer_.links_borrowed_ = true;
  }
  ~Borrow() { placer_.links_borrowed_ = false; }
  Borrow(const Borrow&) = delete;

 private:
  WindowPlacer& placer_;
};

namespace {

const char* mode_word(const WindowPlacement& p) {
  if (p.hidden) return "hidden";
  return p.leader ? "riding" : "by itself";
}

PixelPoint origin_of(const PixelRect& r) { return {r.left, r.top}; }

}  // namespace

// Each placement is finished before the next starts, so list a leader before its riders: the
// rider's offset is then measured against the leader's new position.
void WindowPlacer::apply_window_placements(const std::vector<WindowPlacement>& placements) {
  for (const auto& p : placements) {
    window_log()->debug("place window {:#x}: {:.0f}x{:.0f} at ({:.0f}, {:.0f}), radius {:.0f}, {}",
                        p.hwnd, p.w, p.h, p.x, p.y, p.radius.value_or(-1.0), mode_word(p));
    if (p.hidden) {
      forget_window_links(p.hwnd);
      native_.hide(p.hwnd);
      continue;
    }
    const PixelRect target = logical_to_physical_rect(list_displays(native_), {p.x, p.y, p.w, p.h});
    const auto current = native_.client_rect(p.hwnd);
    // A window already on its target gets no configure request, and so causes no location event.
    if (!current || *current != target) set_window_client_bounds(p.hwnd, target);
    if (p.radius) apply_rounded_region(p.hwnd, *p.radius);
    if (p.leader) {
      // The offset comes from the rectangles read back after the move, not from the request. A
      // rider at left 140 on a leader at left 100 gets dx 40.
      const auto mine = native_.client_rect(p.hwnd);
      const auto theirs = native_.client_rect(*p.leader);
      if (mine && theirs) {
        const WindowLink link{p.hwnd, *p.leader, mine->left - theirs->left,
                              mine->top - theirs->top};
        {
          Borrow borrow(*this);
          // A follower has at most one link: riding on a new leader replaces the old link instead
          // of adding a second one that would pull it elsewhere.
          auto it = std::find_if(links_.begin(), links_.end(),
                                 [&](const WindowLink& l) { return l.follower == p.hwnd; });
          if (it != links_.end()) {
            *it = link;
          } else {
            links_.push_back(link);
          }
        }
        watch_window_events();
      }
    } else {
      forget_window_links(p.hwnd);
    }
    // Showing comes last, so the window appears with its bounds and shape already set.
    if (!native_.is_visible(p.hwnd)) native_.show_no_activate(p.hwnd);
  }
}

// The native call takes outer bounds, so the client area is widened by the frame: client 100 to
// 740 with insets of 4 becomes outer 96 to 744.
void WindowPlacer::set_window_client_bounds(NativeId id, const PixelRect& client) {
  const FrameInsets in = window_frame_insets(native_, id);
  native_.set_outer_bounds(id, {client.left - in.left, client.top - in.top, client.right + in.right,
                                client.bottom + in.bottom});
  // A programmatic move keeps the riders where they are: their offsets are measured again, so
  // the location event of this move finds them in place.
  if (const auto moved = native_.client_rect(id)) {
    const PixelPoint origin = origin_of(*moved);
    Borrow borrow(*this);
    for (auto& link : links_) {
      // Links in which this window is the follower keep their offset here; apply_window_placements
      // replaces or drops those itself.
      if (link.leader != id) continue;
      if (const auto rider = native_.client_rect(link.follower)) {
        link.dx = rider->left - origin.x;
        link.dy = rider->top - origin.y;
      }
    }
  }
  // The shape was cut for the old size. After a move without a resize, the recorded size still
  // matches and nothing is sent.
  if (auto it = regions_.find(id); it != regions_.end())
    apply_rounded_region(id, it->second.radius);
}

void WindowPlacer::apply_rounded_region(NativeId id, double radius) {
  const auto client = native_.client_rect(id);
  if (!client) return;
  const std::int32_t cw = client->width();
  const std::int32_t ch = client->height();
  // The record is keyed by radius and client size, so repeated location events cost no shape
  // request while both stay the same.
  const RoundedRegion wanted{radius, cw, ch};
  if (auto it = regions_.find(id); it != regions_.end() && it->second == wanted) return;

  const FrameInsets in = window_frame_insets(native_, id);
  bool ok = false;
  if (radius <= 0) {
    // Without a frame a square window needs no shape at all. With one, the shape is the client
    // rectangle, which cuts the frame away.
    if (in == FrameInsets{}) {
      ok = native_.clear_region(id);
    } else {
      const auto shape = rect_region(in.left, in.top, in.left + cw, in.top + ch);
      ok = !shape.empty() && native_.set_region(id, shape);
    }
  } else {
    unsigned dpi = native_.window_dpi(id);
    if (dpi == 0) dpi = 96;
    // The corner ellipse is given by its full width, hence twice the radius: radius 14 at 144 dpi
    // gives 42 pixels.
    const std::int32_t e = to_i32(2 * radius * dpi / 96.0);
    const auto shape = round_rect_region(in.left, in.top, in.left + cw + 1, in.top + ch + 1, e, e);
    ok = !shape.empty() && native_.set_region(id, shape);
  }
  regions_[id] = ok ? wanted : RoundedRegion{radius, -1, -1};
}

void WindowPlacer::position_window(NativeId id, float width, float height, double radius,
                                   WindowAnchor anchor) {
  const auto client = native_.client_rect(id);
  if (!client) return;
  const DisplayLayout layout = list_displays(native_);
  const Rect cur = pixels_to_logical_rect(layout, *client, /*exact=*/false);
  // Logical y grows upward, so the top edge is y plus height, and keeping the top fixed means
  // lowering y as the height grows.
  const double ct = cur.y + cur.h;
  const double W = width;
  const double H = height;
  double x = 0;
  double y = 0;
  switch (anchor.kind) {
    case WindowAnchor::Kind::Centre:
      x = cur.x + (cur.w - W) * 0.5;
      y = cur.y + (cur.h - H) * 0.5;
      break;
    case WindowAnchor::Kind::TopLeft:
      x = cur.x;
      y = ct - H;
      break;
    case WindowAnchor::Kind::Point:
      // With top 500, from_y 30, to_y 10 and height 200, y is 280 and the new top 480; the point
      // 10 below it is at 470, where the old point was.
      x = cur.x + anchor.from_x - anchor.to_x;
      y = ct - anchor.from_y + anchor.to_y - H;
      break;
  }
  if (anchor.kind != WindowAnchor::Kind::TopLeft) {
    if (const DisplayInfo* d = nearest_display(layout.displays, *client)) {
      const Rect wa = layout.work_area_of(*d);
      // Only a window that was wholly inside the work area is kept inside; one already reaching
      // over an edge is not pulled back.
      const bool inside =
          cur.x >= wa.x && cur.y >= wa.y && cur.x + cur.w <= wa.x + wa.w && ct <= wa.y + wa.h;
      if (inside) {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. A window wider than the work area lines up with its left edge.
        x = std::clamp(x, wa.x, std::max(wa.x, wa.x + wa.w - W));
        // A Point anchor is held in x alone, so the anchored spot keeps its height on screen.
        if (anchor.kind == WindowAnchor::Kind::Centre) {
          y = std::clamp(y, wa.y, std::max(wa.y, wa.y + wa.h - H));
        }
      }
    }
  }
  set_window_client_bounds(id, logical_to_physical_rect(layout, {x, y, W, H}));
  apply_rounded_region(id, radius);
}

void WindowPlacer::watch_window_events() {
  if (hooks_installed_) return;
  hooks_installed_ = true;
  // The hooks capture a weak pointer, which expires with the placer, so a late event finds nothing
  // to call.
  const std::weak_ptr<WindowPlacer*> alive = alive_;
  const auto install = [&](WindowEvent event, void (WindowPlacer::*handler)(NativeId)) {
    const bool ok = native_.install_hook(event, [alive, handler](NativeId id) {
      if (auto self = alive.lock()) ((**self).*handler)(id);
    });
    if (!ok) {
      window_log()->warn("can't watch windows (event {:#x}): bubbles may not follow",
                         static_cast<std::uint32_t>(event));
    }
  };
  install(WindowEvent::LocationChange, &WindowPlacer::on_window_location_changed);
  install(WindowEvent::Destroy, &WindowPlacer::on_window_destroyed);
}

void WindowPlacer::forget_window_links(NativeId id) {
  Borrow borrow(*this);
  std::erase_if(links_, [id](const WindowLink& l) { return l.follower == id || l.leader == id; });
}

void WindowPlacer::on_window_location_changed(NativeId id) {
  // The shape is refreshed before the borrow check because it doesn't touch the link list.
  if (auto it = regions_.find(id); it != regions_.end())
    apply_rounded_region(id, it->second.radius);
  if (links_borrowed_) return;  // a move made while the list is walked; the walker re-measures
  const bool leads = std::any_of(links_.begin(), links_.end(),
                                 [id](const WindowLink& l) { return l.leader == id; });
  if (!leads) return;
  const auto leader = native_.client_rect(id);
  if (!leader) return;
  std::vector<std::pair<NativeId, PixelPoint>> moves;
  {
    Borrow borrow(*this);
    for (const auto& link : links_) {
      if (link.leader != id) continue;
      const PixelPoint target{leader->left + link.dx, leader->top + link.dy};
      const auto rider = native_.client_rect(link.follower);
      // Riders already in place are skipped, so an event that changed nothing starts no further
      // moves.
      if (rider && origin_of(*rider) != target) moves.emplace_back(link.follower, target);
    }
  }
  // Moving a window can deliver events that read the list again: move after the walk.
  for (const auto& [follower, target] : moves) {
    const FrameInsets in = window_frame_insets(native_, follower);
    native_.move_outer(follower, {target.x - in.left, target.y - in.top});
  }
}

// The server can give a freed id to a new window, which must not inherit the old links or shape.
void WindowPlacer::on_window_destroyed(NativeId id) {
  forget_window_links(id);
  regions_.erase(id);
}

}  // namespace orvix_linux::window
