// Mouse input of a window: hit-testing, capture and bubble dispatch, clicks, hover and tooltips.

#include "platform/kit/app/window.h"

#include <algorithm>

#include "platform/kit/app/input_log.h"

namespace kit {

// Turns the host's mouse events into listener calls on the current frame: it finds the node under
// the pointer, takes the path from the root to it, and runs the listeners that match. Moves,
// presses, releases and exits also recompute hover, which sets the cursor and starts or drops the
// tooltip. A left press remembers the clickable element by id, and the release clicks it only when
// it is still under the pointer. propagate_ is shared by the whole event: host_mouse() sets it
// before dispatch and a listener clears it to end the walk.
void Window::update_hover(Point position) {
  std::unordered_set<std::uint64_t> ids;
  std::unordered_set<std::string> groups;
  std::vector<std::pair<const Interactivity*, bool>> changes;
  for (auto& node : frame_.nodes) node.element->layout.hovered = false;
  const int hit = frame_.hit(position);
  if (hit >= 0) {
    for (int i : frame_.path_to(hit)) {
      const auto& node = frame_.nodes[static_cast<std::size_t>(i)];
      // An ancestor is on the path even when its own visible area does not hold the pointer, as
      // with a child placed outside it; such a node does not count as hovered.
      if (!node.visible.contains(position)) continue;
      node.element->layout.hovered = true;
      if (node.global_id) ids.insert(node.global_id);
      if (node.element->group_name()) groups.insert(*node.element->group_name());
    }
  }
  Cursor cursor = Cursor::Arrow;
  if (hit >= 0) {
    const auto path = frame_.path_to(hit);
    // The deepest element that sets a cursor decides; the arrow remains when none does.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (auto c = frame_.nodes[static_cast<std::size_t>(*it)].element->style().cursor) {
        cursor = *c;
        break;
      }
    }
  }
  // cursor_ starts empty, so the first cursor is sent even if it is the arrow; after that the host
  // hears of changes only.
  if (host_ && cursor_ != cursor) {
    host_->set_cursor(cursor);
    cursor_ = cursor;
  }
  const bool changed = ids != hovered_ids_ || groups != hovered_groups_;
  // Hover listeners hear about elements entering or leaving the hovered set.
  std::vector<std::pair<const Element*, bool>> events;
  // The comparison needs the old set, so it is done before hovered_ids_ is replaced, and the
  // listeners run after, when the new state is in place. With old ids 3 and 7 and new ids 3 and 9,
  // element 7 hears false, element 9 hears true and element 3 hears nothing.
  for (auto& node : frame_.nodes) {
    const auto* i = node.element->interactivity();
    if (!i || i->hover.empty() || !node.global_id) continue;
    const bool now = ids.contains(node.global_id);
    const bool before = hovered_ids_.contains(node.global_id);
    if (now != before) events.emplace_back(node.element, now);
  }
  hovered_ids_ = std::move(ids);
  hovered_groups_ = std::move(groups);
  if (changed && host_) host_->request_frame();
  for (auto& [element, now] : events) {
    for (const auto& fn : element->interactivity()->hover) fn(now, *this, app_);
  }
  schedule_tooltip(hit);
}

// The deepest element with both a tooltip and an id becomes the source; 0 stands for no source.
void Window::schedule_tooltip(int hit) {
  std::uint64_t source = 0;
  std::function<AnyView(Window&, App&)> builder;
  if (hit >= 0) {
    const auto path = frame_.path_to(hit);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const auto& node = frame_.nodes[static_cast<std::size_t>(*it)];
      const auto* i = node.element->interactivity();
      if (i && i->tooltip && node.global_id) {
        source = node.global_id;
        builder = i->tooltip;
        break;
      }
    }
  }
  // Moving within the same source neither restarts the delay nor hides a shown tooltip.
  if (source == tooltip_source_) return;
  tooltip_source_ = source;
  if (tooltip_timer_) app_.executor().cancel_timer(tooltip_timer_);
  tooltip_timer_ = 0;
  if (tooltip_) {
    tooltip_.reset();
    if (host_) host_->request_frame();
  }
  if (!source) return;
  tooltip_timer_ = app_.executor().post_after(
      kTooltipDelay, [this, alive = std::weak_ptr<bool>(alive_), source, builder] {
        // The window can be destroyed during the delay, so this check must come before any use of
        // its members.
        if (alive.expired()) return;
        tooltip_timer_ = 0;
        if (tooltip_source_ != source) return;
        tooltip_ = builder(*this, app_);
        if (host_) host_->request_frame();
      });
}

void Window::refresh_tooltip() {
  if (!tooltip_ || !tooltip_source_) return;
  for (const auto& node : frame_.nodes) {
    const auto* i = node.element->interactivity();
    // Matched by id, because the nodes of a new frame are not those the tooltip was first built
    // from.
    if (i && i->tooltip && node.global_id == tooltip_source_) {
      tooltip_ = i->tooltip(*this, app_);
      if (host_) host_->request_frame();
      return;
    }
  }
}

void Window::host_mouse(const MouseEvent& event) {
  prepare_frame();
  if (!tree_) {
    if (event.kind == MouseEvent::Kind::Down) input_log()->debug("press before the first frame");
    return;
  }
  mouse_ = event.position;
  propagate_ = true;
  // One event is one update cycle: what its listeners queue runs after the whole dispatch.
  ++app_.update_depth_;
  switch (event.kind) {
    case MouseEvent::Kind::Down:
      // A press updates hover before its listeners run, while a release does so after them.
      update_hover(event.position);
      dispatch_mouse_down(event);
      break;
    case MouseEvent::Kind::Up:
      dispatch_mouse_up(event);
      update_hover(event.position);
      break;
    case MouseEvent::Kind::Move: {
      update_hover(event.position);
      MouseMoveEvent move{event.position, pressed_button_, event.modifiers};
      int hit = frame_.hit(event.position);
      if (hit < 0 && pressed_button_) {
        // The window keeps the pointer while a button is held: a drag that leaves it still
        // reaches the elements under the nearest point inside, with the real position.
        const Size size = viewport_size();
        // In an 800 by 600 window, a drag at (-20, 650) is hit-tested at (0, 599), while the
        // listeners still get (-20, 650).
        hit = frame_.hit({std::clamp(event.position.x, 0.f, std::max(0.f, size.width - 1)),
                          std::clamp(event.position.y, 0.f, std::max(0.f, size.height - 1))});
      }
      if (hit < 0) break;
      const auto path = frame_.path_to(hit);
      // Moves have no capture phase: listeners run from the deepest element up to the root.
      for (auto it = path.rbegin(); it != path.rend() && propagate_; ++it) {
        const auto* i = frame_.nodes[static_cast<std::size_t>(*it)].element->interactivity();
        if (!i) continue;
        for (const auto& fn : i->mouse_move) fn(move, *this, app_);
      }
      break;
    }
    case MouseEvent::Kind::Exit:
      // A point outside the window hits nothing, so every hovered element is left and the tooltip
      // goes.
      mouse_ = {-1, -1};
      update_hover(mouse_);
      break;
    case MouseEvent::Kind::Wheel:
    case MouseEvent::Kind::Pinch: {
      const int hit = frame_.hit(event.position);
      if (hit < 0) break;
      const auto path = frame_.path_to(hit);
      for (auto it = path.rbegin(); it != path.rend() && propagate_; ++it) {
        const auto* i = frame_.nodes[static_cast<std::size_t>(*it)].element->interactivity();
        if (!i) continue;
        if (event.kind == MouseEvent::Kind::Wheel) {
          ScrollWheelEvent e{event.position, event.wheel_delta, event.modifiers};
          for (const auto& fn : i->scroll_wheel) fn(e, *this, app_);
        } else {
          PinchEvent e{event.position, event.pinch_delta, event.modifiers};
          for (const auto& fn : i->pinch) fn(e, *this, app_);
        }
      }
      // Scrolling is the default answer to a wheel event, and a listener prevents it by stopping
      // propagation. A pinch has no default.
      if (event.kind == MouseEvent::Kind::Wheel && propagate_) {
        scroll_under_pointer(path, event.wheel_delta);
      }
      break;
    }
  }
  // The cases leave the switch by break, never by return, so that the depth is always restored and
  // the queued effects are flushed.
  --app_.update_depth_;
  app_.flush_effects();
}

// Only vertical movement scrolls. The walk starts at the deepest element and passes on to its
// parent whenever scroll_by() gives false; the first element that accepts the delta ends it.
void Window::scroll_under_pointer(const std::vector<int>& path, Point delta) {
  if (delta.y == 0) return;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto& node = frame_.nodes[static_cast<std::size_t>(*it)];
    const Element& e = *node.element;
    if (e.kind() == Element::Kind::List) {
      ListState state = e.list_source()->state;
      if (!state.scroll_by(delta.y)) continue;
    } else if (e.style().overflow_y != Overflow::Scroll || !node.global_id ||
               !scroll_.scroll_by(node.global_id, e.layout.scroll_max_y, delta.y)) {
      continue;
    }
    // Lay out again under the new offset, so that hover and the next hit-test see it.
    laid_out_ = false;
    prepare_frame();
    if (host_) host_->request_frame();
    return;
  }
}

void Window::dispatch_mouse_down(const MouseEvent& event) {
  const auto now = app_.executor().now();
  const Point d = event.position - last_down_position_;
  const bool near = std::abs(d.x) <= kDoubleClickDistance && std::abs(d.y) <= kDoubleClickDistance;
  // Each press is compared with the one before it, not with the first of the series, so the count
  // can go past 2. Presses at (10, 10) and 300 ms later at (13, 12) give 2; a third at (18, 12) is
  // 5 away in x, over the limit of 4, and starts again at 1.
  if (event.button == last_down_button_ && near && now - last_down_time_ <= kDoubleClickInterval) {
    ++click_count_;
  } else {
    click_count_ = 1;
  }
  last_down_time_ = now;
  last_down_position_ = event.position;
  last_down_button_ = event.button;
  pressed_button_ = event.button;

  MouseDownEvent down{event.position, event.button, event.modifiers, click_count_};
  const int hit = frame_.hit(event.position);
  // The former press is forgotten before the early return, so a press over nothing cannot leave an
  // old element to be clicked by the next release.
  pressed_id_ = 0;
  pressed_event_.reset();
  if (hit < 0) {
    input_log()->debug("press at {},{}: over nothing", event.position.x, event.position.y);
    return;
  }
  const auto path = frame_.path_to(hit);
  int candidate = -1;
  if (event.button == MouseButton::Left) {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const auto& node = frame_.nodes[static_cast<std::size_t>(*it)];
      const auto* i = node.element->interactivity();
      // An element without an id cannot be a candidate, since the release finds the pressed
      // element by its id.
      if (i && !i->click.empty() && node.global_id) {
        candidate = *it;
        break;
      }
    }
  }
  // The press makes a click only if its dispatch reaches the clickable element's bubble step.
  bool reached = false;
  // A press focuses the deepest element that tracks a focus handle, unless a deeper listener
  // stopped it on the way.
  bool focus_taken = false;
  auto visit = [&](int index, DispatchPhase phase) {
    // Set before this element's own listeners run, so it still gets its click if one of them stops
    // the press. A stop during capture or in a deeper element leaves reached false.
    if (phase == DispatchPhase::Bubble && index == candidate) reached = true;
    const auto* i = frame_.nodes[static_cast<std::size_t>(index)].element->interactivity();
    if (!i) return;
    // Focus moves on a press of any button, and before the element's own mouse_down listeners run.
    if (phase == DispatchPhase::Bubble && !focus_taken && i->focus) {
      focus_taken = true;
      focus(*i->focus);
    }
    for (const auto& l : i->mouse_down) {
      if (propagate_ && l.phase == phase && l.button == event.button) {
        l.fn(down, *this, app_);
      }
    }
  };
  capture_then_bubble(path, visit);
  if (reached) {
    pressed_id_ = frame_.nodes[static_cast<std::size_t>(candidate)].global_id;
    pressed_event_ = down;
  }
  if (event.button == MouseButton::Left) {
    const Element* under = frame_.nodes[static_cast<std::size_t>(hit)].element;
    input_log()->debug("press at {},{}: over {}, {}", event.position.x, event.position.y,
                       logged_id(*under),
                       reached        ? "clicks " + logged_id(*frame_.nodes[static_cast<std::size_t>(candidate)].element)
                       : candidate < 0 ? std::string("nothing clickable")
                                       : std::string("stopped before the clickable element"));
  }
}

void Window::dispatch_mouse_up(const MouseEvent& event) {
  pressed_button_.reset();
  MouseUpEvent up{event.position, event.button, event.modifiers, click_count_};
  const int hit = frame_.hit(event.position);
  std::vector<int> path;
  if (hit >= 0) path = frame_.path_to(hit);
  std::unordered_set<int> on_path(path.begin(), path.end());

  // Releases outside an element reach its outside listeners first (capture), in paint order.
  for (std::size_t index = 0; index < frame_.nodes.size() && propagate_; ++index) {
    // With a release over nothing the path is empty, so the outside listeners of all nodes are
    // considered. One that stops propagation also keeps the release from the elements on the path.
    if (on_path.contains(static_cast<int>(index))) continue;
    const auto* i = frame_.nodes[index].element->interactivity();
    if (!i) continue;
    for (const auto& l : i->mouse_up) {
      if (propagate_ && l.outside && l.button == event.button) l.fn(up, *this, app_);
    }
  }
  auto visit = [&](int index, DispatchPhase phase) {
    const auto* i = frame_.nodes[static_cast<std::size_t>(index)].element->interactivity();
    if (!i) return;
    for (const auto& l : i->mouse_up) {
      if (propagate_ && !l.outside && l.phase == phase && l.button == event.button) {
        l.fn(up, *this, app_);
      }
    }
  };
  capture_then_bubble(path, visit);
  // propagate_ is not consulted here: stopping the release does not cancel the click. Releasing
  // another button leaves a pending left press as it is.
  if (event.button != MouseButton::Left || !pressed_id_ || !pressed_event_) return;
  // The press is used up before any click listener runs, and also when the release turns out to be
  // elsewhere.
  const std::uint64_t pressed = std::exchange(pressed_id_, 0);
  const MouseDownEvent down = *std::exchange(pressed_event_, std::nullopt);
  // The click goes to the pressed element when the release is over it too.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto& node = frame_.nodes[static_cast<std::size_t>(*it)];
    // Node indices may differ between the frames of press and release. An element with id 42 that
    // was node 5 and is now node 7 still matches.
    if (node.global_id != pressed) continue;
    input_log()->debug("click on {}", logged_id(*node.element));
    ClickEvent click{down, up, event.modifiers};
    for (const auto& fn : node.element->interactivity()->click) fn(click, *this, app_);
    return;
  }
  input_log()->debug("release at {},{} away from the pressed element: no click", event.position.x,
                     event.position.y);
}

}  // namespace kit
