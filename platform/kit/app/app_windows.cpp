// The App's windows, displays, quitting and application-wide actions.

#include "platform/kit/input/action.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/layout_dump.h"
#include "platform/kit/app/window.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace kit {

// The window is built before its host because open_window takes it as an argument. It enters
// windows_ only once the host exists, so a failed open destroys it on return and leaves no trace
// but a used-up id: if id 3 fails, the next window gets 4. The returned pointer is borrowed:
// windows_ owns the window until close_window_now takes it out.
std::expected<Window*, Error> App::open_window_host(const WindowOptions& options) {
  KIT_DCHECK_MAIN_THREAD();
  if (!window_system_) {
    return std::unexpected(Error{Error::Kind::WindowSystem, "no window system"});
  }
  const WindowId id = next_window_++;
  auto window = std::make_unique<Window>(*this, id, options.show, options.title);
  auto host = window_system_->open_window(options, *window);
  if (!host) return std::unexpected(Error{Error::Kind::WindowSystem, "could not open a window"});
  window->set_host(std::move(host));
  Window* raw = window.get();
  windows_.emplace(id, std::move(window));
  return raw;
}

std::vector<AnyWindowHandle> App::windows() const {
  std::vector<AnyWindowHandle> out;
  for (const auto& [id, w] : windows_) {
    if (!w->closing()) out.emplace_back(id, w->root_type());
  }
  return out;
}

// Null also for a window that is marked closing but still in the map, so update_window and
// close_window treat it as gone already.
Window* App::window(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end() || it->second->closing()) return nullptr;
  return it->second.get();
}

void App::live_content_changed(std::uint64_t source) {
  KIT_DCHECK_MAIN_THREAD();
  for (auto& [id, w] : windows_) {
    if (!w->closing()) w->live_content_changed(source);
  }
}

// `fn` may close the window it is given: close_window only marks it and posts the removal, so the
// reference holds until `fn` returns. The flush waits until the depth is back down.
std::expected<void, Error> App::update_window(AnyWindowHandle handle,
                                              const std::function<void(Window&, App&)>& fn) {
  Window* w = window(handle.id());
  if (!w) return std::unexpected(Error{Error::Kind::WindowNotFound, "window not found"});
  ++update_depth_;
  fn(*w, *this);
  --update_depth_;
  flush_effects();
  return {};
}

void App::close_window(WindowId id) {
  Window* w = window(id);
  if (!w) return;
  // From here window() returns null for this id, so a second close request returns early and posts
  // nothing.
  w->mark_closing();
  // Posted, not deferred: the request may come from inside one of the host's own event
  // handlers, and the host must not be destroyed under it.
  executor_.post([life = std::weak_ptr<detail::AppLife>(life_), id] {
    if (auto l = life.lock(); l && l->app) {
      l->app->close_window_now(id);
      l->app->flush_effects();
    }
  });
}

void App::close_window_now(WindowId id) {
  // Taken out of the map first, so that code run by the window's destruction or by the observers
  // can't find it there. An id already removed gives an empty node.
  auto node = windows_.extract(id);
  if (node.empty()) return;
  activation_observers_.erase(id);
  bounds_observers_.erase(id);
  if (layout_dump_) layout_dump_->window_closed(id);
  node.mapped().reset();  // the host goes with the window
  // Observers may subscribe or unsubscribe while they run, hence the copy. The contains check
  // skips one that an earlier observer has just dropped; one added during the loop first hears of
  // the next close.
  auto observers = window_closed_observers_;
  for (auto& [key, fn] : observers) {
    if (window_closed_observers_.contains(key)) fn(*this, id);
  }
}

Subscription App::on_window_closed(std::function<void(App&, WindowId)> fn) {
  const auto id = next_callback_++;
  window_closed_observers_.emplace(id, std::move(fn));
  return Subscription([life = std::weak_ptr<detail::AppLife>(life_), id] {
    if (auto l = life.lock(); l && l->app) l->app->window_closed_observers_.erase(id);
  });
}

Subscription App::observe_window_activation(WindowId window,
                                            std::function<void(Window&, App&)> fn) {
  return observe_window(&App::activation_observers_, window, std::move(fn));
}

Subscription App::observe_window_bounds(WindowId window, std::function<void(Window&, App&)> fn) {
  return observe_window(&App::bounds_observers_, window, std::move(fn));
}

// Shared by the activation and bounds observers: the member pointer picks the map, and the
// Subscription keeps it to remove from the same one. The window isn't checked, so an unknown id
// simply gets an entry.
Subscription App::observe_window(WindowObservers App::*observers, WindowId window,
                                 std::function<void(Window&, App&)> fn) {
  const auto id = next_callback_++;
  (this->*observers)[window].emplace(id, std::move(fn));
  return Subscription([life = std::weak_ptr<detail::AppLife>(life_), observers, window, id] {
    auto l = life.lock();
    if (!l || !l->app) return;
    auto& all = l->app->*observers;
    // find, not operator[]: close_window_now may have erased the window's entry, and dropping a
    // late Subscription must not create it again.
    auto it = all.find(window);
    if (it != all.end()) it->second.erase(id);
  });
}

// The window is looked up when the deferred step runs, not now, so a window that closes in between
// is passed over. The callbacks run from a copy and may change the map; that takes effect from the
// next round.
void App::tell_window_observers(WindowObservers App::*observers, WindowId window) {
  defer([observers, window](App& app) {
    Window* w = app.window(window);
    if (!w) return;
    auto& all = app.*observers;
    auto it = all.find(window);
    if (it == all.end()) return;
    auto copy = it->second;
    for (auto& [key, fn] : copy) fn(*w, app);
  });
}

void App::after_first_frame(std::function<void(App&)> fn) {
  if (!first_frame_shown_) {
    after_first_frame_.push_back(std::move(fn));
    return;
  }
  executor_.post([life = std::weak_ptr<detail::AppLife>(life_), fn = std::move(fn)] {
    if (auto l = life.lock(); l && l->app) fn(*l->app);
  });
}

void App::frame_shown() {
  // The flag flips before the waiting callbacks are handed on: after_first_frame then posts each
  // of them instead of putting it back in the list. Later frames stop here.
  if (std::exchange(first_frame_shown_, true)) return;
  for (auto& fn : std::exchange(after_first_frame_, {})) after_first_frame(std::move(fn));
}

std::vector<Display> App::displays() const {
  return window_system_ ? window_system_->displays() : std::vector<Display>{};
}

std::optional<Display> App::display_at_point(Point p) const {
  for (const auto& d : displays()) {
    if (d.bounds.contains(p)) return d;
  }
  return std::nullopt;
}

// Where no display is flagged primary, the first one listed stands in; only an empty list gives no
// value.
std::optional<Display> App::primary_display() const {
  const auto all = displays();
  for (const auto& d : all) {
    if (d.primary) return d;
  }
  if (!all.empty()) return all.front();
  return std::nullopt;
}

void App::activate_application() {
  if (window_system_) window_system_->activate_application();
}

void App::quit() {
  KIT_DCHECK_MAIN_THREAD();
  if (quitting_) return;
  // Set before the step is queued, so that a second quit() arriving before it runs doesn't call
  // the observers twice.
  quitting_ = true;
  // Queued like a deferred step: asked for inside an update, the observers (which update
  // entities themselves) run after it.
  defer([](App& app) {
    auto observers = app.quit_observers_;
    for (auto& [key, fn] : observers) fn(app);
    app.flush_effects();
    if (app.window_system_) app.window_system_->quit();
  });
}

void App::display_lost() {
  KIT_DCHECK_MAIN_THREAD();
  // The flag is set even when the update check below returns early, so a later call doesn't try
  // the observers again.
  if (std::exchange(display_lost_, true)) return;
  if (update_depth_ > 0) {
    spdlog::warn("[kit] the display went away inside an update; nothing could be finished");
    return;
  }
  auto observers = display_lost_observers_;
  for (auto& [key, fn] : observers) fn(*this);
  flush_effects();
}

void App::on_action(std::type_index action, std::function<void(const ActionBase&, App&)> fn) {
  global_action_handlers_[action].push_back(std::move(fn));
}

// True means that at least one handler was registered for the action's type, not that a handler
// did something with it.
bool App::dispatch_global_action(const ActionBase& action) {
  auto it = global_action_handlers_.find(action.type());
  if (it == global_action_handlers_.end() || it->second.empty()) return false;
  // A handler may call on_action for the same type, which can reallocate the vector being walked;
  // the copy keeps this loop valid.
  auto handlers = it->second;
  ++update_depth_;
  for (auto& fn : handlers) fn(action, *this);
  --update_depth_;
  flush_effects();
  return true;
}

}  // namespace kit
