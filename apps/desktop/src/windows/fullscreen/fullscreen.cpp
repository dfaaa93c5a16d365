/*
 * Runs the window that shows one shared screen in fullscreen: opening it, showing and hiding its
 * bar, and closing it. Movements push a deadline forward, and a single timer task hides the bar
 * once that deadline has passed. Leaving fullscreen closes the window and tells the Call. When the
 * share ends, the window stays for a notice and a second task removes it. Both tasks reach the
 * view again after each wait through a handle that may no longer find it, and they stop then.
 */
#include "apps/desktop/src/windows/fullscreen/fullscreen.h"

#include <fmt/format.h>

#include <algorithm>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::fullscreen {
namespace {

using Handle = kit::WindowHandle<Fullscreen>;

std::shared_ptr<spdlog::logger> log() { return logging::logger(logging::Target::Fullscreen); }

// Hides the bar once its deadline passed; a movement meanwhile moved the deadline, and the task
// waits again.
kit::Task<void> run_fullscreen_timer(kit::App& app, kit::WeakEntity<Fullscreen> view) {
  for (;;) {
    std::optional<kit::Executor::Duration> left;
    const bool alive = app.update_weak(view, [&](Fullscreen& v, kit::Context<Fullscreen>& cx) {
      if (v.controls_until) {
        // A deadline already passed becomes zero and leads to hiding. If it is at 3 s and a
        // movement at 2 s sets it to 5 s, the task wakes at 3 s, finds 2 s left and sleeps again.
        left = std::max(kit::Executor::Duration::zero(),
                        *v.controls_until - cx.app().executor().now());
      }
    });
    if (!alive) co_return;
    if (left && left->count() > 0) {
      co_await kit::sleep(app.executor(), *left);
      continue;
    }
    // Nothing is awaited between the check and this step, so no movement can slip in between on
    // the same thread. Clearing `timer_running` together with the deadline lets the next movement
    // start a new task.
    app.update_weak(view, [](Fullscreen& v, kit::Context<Fullscreen>& cx) {
      v.controls_until.reset();
      v.timer_running = false;
      cx.notify();
    });
    co_return;
  }
}

// Closes the window of an ended share once it has been visible (shown, not minimized) for
// kEndedNoticeShown in one stretch.
kit::Task<void> close_ended_fullscreen(kit::App& app, Handle window) {
  std::optional<Instant> visible_since;
  for (;;) {
    co_await kit::sleep(app.executor(), kEndedPoll);
    auto seen =
        app.update_window(window, [&](Fullscreen&, kit::Window& w, kit::Context<Fullscreen>& cx) {
          // Being hidden or minimized throws away the time counted so far, so the notice gets its
          // full stretch after the window comes back. Time is counted from the first poll that
          // finds it visible, and the window closes at a poll, not at an exact moment.
          if (!w.is_visible() || w.is_minimized()) {
            visible_since.reset();
            return false;
          }
          const Instant now = cx.app().executor().now();
          if (!visible_since) visible_since = now;
          return now - *visible_since >= kEndedNoticeShown;
        });
    // Two levels are told apart: no result means the window can't be reached, and a false result
    // means it isn't time yet.
    if (!seen) co_return;  // the window is gone
    if (!*seen) continue;
    log()->debug("closing the fullscreen share that ended");
    (void)app.update_window(
        window, [](Fullscreen&, kit::Window& w, kit::Context<Fullscreen>&) { w.remove(); });
    co_return;
  }
}

}  // namespace

// The flag is set before the task is spawned, so repeated calls share one task instead of adding
// more.
void start_fullscreen_timer(Fullscreen& view, kit::Context<Fullscreen>& cx) {
  if (view.timer_running) return;
  view.timer_running = true;
  cx.app().spawn(run_fullscreen_timer(cx.app(), cx.weak_entity())).detach();
}

void show_fullscreen_controls(Fullscreen& view, kit::Context<Fullscreen>& cx) {
  if (view.standalone || view.share_ended) return;
  const Instant now = cx.app().executor().now();
  // A redraw is asked for only when the bar was hidden. Further movements just move the deadline,
  // which the running task reads when it wakes.
  const bool was_showing = view.controls_until && now < *view.controls_until;
  view.controls_until = now + kControlsShown;
  if (!was_showing) cx.notify();
  start_fullscreen_timer(view, cx);
}

// Closes the window, and first tells the Call that this screen's window is closing. That step is
// left out for a standalone view and for a share that has already ended.
void exit_fullscreen(Fullscreen& view, kit::Window& window, kit::Context<Fullscreen>& cx) {
  if (!view.standalone && !view.share_ended) {
    const call::Screen& screen = cx.app().read(view.screen);
    call::ScreenKey key{screen.identity, screen.track};
    cx.app().update(view.call, [&](call::Call& c, kit::Context<call::Call>& ccx) {
      call::close_screen_window(c, key, ccx);
    });
  }
  window.remove();
}

void mark_fullscreen_share_ended(Fullscreen& view, kit::Window& window,
                                 kit::Context<Fullscreen>& cx) {
  // A second report changes nothing, so only one closing task is started for a window.
  if (view.share_ended) return;
  view.share_ended = true;
  // With the deadline gone, a bar timer still asleep finds nothing to wait for when it wakes, and
  // ends. `show_fullscreen_controls` sets no new one once the share has ended.
  view.controls_until.reset();
  cx.notify();
  cx.app().spawn(close_ended_fullscreen(cx.app(), Handle(window.id()))).detach();
}

void watch_fullscreen_state(Fullscreen& view, kit::Window& window, kit::Context<Fullscreen>& cx) {
  if (window.is_fullscreen()) {
    if (!view.fullscreen_seen) log()->debug("screen share is fullscreen");
    view.fullscreen_seen = true;
    return;
  }
  // Not being fullscreen counts as leaving only after fullscreen was seen once. Without that flag,
  // a bounds change that comes before the window has become fullscreen would close it at once.
  if (view.fullscreen_seen) exit_fullscreen(view, window, cx);
}

std::string ended_notice_text(bool call_ended, std::string_view sharer) {
  if (call_ended) return "The call ended";
  return fmt::format("{} stopped sharing", sharer);
}

std::expected<kit::AnyWindowHandle, kit::Error> open_fullscreen(kit::App& app,
                                                                const kit::WindowOptions& options,
                                                                const call::CallWindowArgs& args) {
  // Checked before the window is opened, because the view's builder dereferences `args.screen`.
  if (!args.screen) {
    return std::unexpected(kit::Error{kit::Error::Kind::WindowSystem, "no screen to show"});
  }
  kit::FocusHandle focus = kit::FocusHandle::create();
  auto opened = app.open_window<Fullscreen>(options, [&](kit::Window&, kit::App& a) {
    return a.insert(Fullscreen{.controls_until = args.controls_until,
                               .focus = focus,
                               .call = args.call,
                               .screen = *args.screen});
  });
  if (!opened) return std::unexpected(opened.error());
  const Handle handle = *opened;
  // The observer captures only the handle and finds the view through it. Its subscription is
  // handed to the view below, so the two are kept together.
  auto watch = app.observe_window_bounds(handle.id(), [handle](kit::Window&, kit::App& a) {
    (void)a.update_window(handle, [](Fullscreen& v, kit::Window& w, kit::Context<Fullscreen>& cx) {
      watch_fullscreen_state(v, w, cx);
    });
  });
  (void)app.update_window(handle, [&](Fullscreen& v, kit::Window& w, kit::Context<Fullscreen>& cx) {
    v.bounds_watch = std::move(watch);
    w.focus(v.focus);
    w.activate();
    // A window that is fullscreen already gets no state change to tell it so.
    watch_fullscreen_state(v, w, cx);
  });
  return handle.any();
}

void register_fullscreen_view(kit::App& app) {
  auto& views = call::call_window_views(app);
  views.fullscreen = &open_fullscreen;
  views.share_ended = [](kit::App& a, kit::AnyWindowHandle window) {
    // The typed handle is rebuilt from the bare id, so this must be called only with windows that
    // `open_fullscreen` made.
    return a.update_window(Handle(window.id()),
                           [](Fullscreen& v, kit::Window& w, kit::Context<Fullscreen>& cx) {
                             mark_fullscreen_share_ended(v, w, cx);
                           });
  };
}

}  // namespace orvix_desktop::fullscreen
