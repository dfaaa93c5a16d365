// Fullscreen: the root view of the window that shows one shared screen of the call on a whole
// display.
//
//   call_window_views(app).fullscreen = &open_fullscreen;   // register_fullscreen_view(app)
//
// The window manager opens the window when the user watches a share fullscreen and tells the
// view when the share is gone (mark_fullscreen_share_ended). The view paints the screen on
// black, shows a top bar with the sharer's name and an exit button for 2.5 s after each mouse
// movement, and goes away on Escape, on the exit button, on a double click and when the window
// stops being fullscreen; another window becoming the active one (alt-tab, a notification)
// leaves it as it is. A share that ends while it is open leaves a notice that stays until the
// user had 1.5 s to see it; then the window closes itself.
//
// Main thread only. The view holds the Call and the Screen strongly, so both stay readable while
// the window exists. Its two tasks (the controls timer and the close after the end) hold it
// weakly and end quietly once it or its window is gone. Log target "orvix_desktop::fullscreen".
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "platform/kit/elements/focus.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/app/view.h"

namespace orvix_desktop::fullscreen {

using Instant = kit::Executor::TimePoint;

// How long the top bar stays after opening and after each mouse movement.
inline constexpr std::chrono::milliseconds kControlsShown{2500};
// How long an ended share's notice must have been visible before the window closes.
inline constexpr std::chrono::milliseconds kEndedNoticeShown{1500};
// How often the ended window looks whether it is visible.
inline constexpr std::chrono::milliseconds kEndedPoll{250};

struct Fullscreen {
  std::optional<Instant> controls_until;  // the top bar shows until then; none: hidden
  kit::FocusHandle focus = kit::FocusHandle::create();
  kit::Entity<call::Call> call;
  kit::Entity<call::Screen> screen;
  bool fullscreen_seen = false;        // the window has been fullscreen at least once
  bool share_ended = false;            // the share (or the call) ended while the view was open
  bool timer_running = false;          // the controls timer runs
  bool standalone = false;             // not the call's: leaving only closes it; no top bar
  kit::Subscription bounds_watch;      // watch_fullscreen_state on the window

  kit::Element render(kit::Window& window, kit::Context<Fullscreen>& cx);
};

// Starts the controls timer unless it runs.
void start_fullscreen_timer(Fullscreen& view, kit::Context<Fullscreen>& cx);
// A mouse movement: the bar shows for kControlsShown from now (not once the share ended, nor in
// a standalone view).
void show_fullscreen_controls(Fullscreen& view, kit::Context<Fullscreen>& cx);
// Leaves: takes the screen out of the call's fullscreen set (unless the share ended or the view
// is standalone), then closes the window.
void exit_fullscreen(Fullscreen& view, kit::Window& window, kit::Context<Fullscreen>& cx);
// The share is gone: shows the notice and closes the window once it has been seen.
void mark_fullscreen_share_ended(Fullscreen& view, kit::Window& window,
                                 kit::Context<Fullscreen>& cx);
// Runs after each change of the window's bounds or state: the first time the window is
// fullscreen it logs "screen share is fullscreen"; leaving fullscreen after having been
// fullscreen leaves the view; changes before it ever was fullscreen do nothing.
void watch_fullscreen_state(Fullscreen& view, kit::Window& window, kit::Context<Fullscreen>& cx);

// "The call ended" when the call ended, else "{sharer} stopped sharing".
[[nodiscard]] std::string ended_notice_text(bool call_ended, std::string_view sharer);

// The window manager's opener: the window with its view, focused, its bounds watched.
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> open_fullscreen(
    kit::App& app, const kit::WindowOptions& options, const call::CallWindowArgs& args);
// Registers the opener and the manager's "share ended" step.
void register_fullscreen_view(kit::App& app);

}  // namespace orvix_desktop::fullscreen
