// The views of the call's windows, as the window manager opens them.
//
// The window manager decides when each of the call's windows exists and where it first
// appears; what a window shows is its view's business. Each view registers its opener here at
// start-up:
//
//   call_window_views(app).regular = [](kit::App& app, const kit::WindowOptions& options,
//                                        const CallWindowArgs& args) {
//     return app.open_window<Regular>(options, ...).transform(&kit::WindowHandle<Regular>::any);
//   };
//
// An opener that is not registered makes its window fail to open with "no view for this
// window", which the manager logs like any other failure. Main thread only.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/member.h"
#include "platform/kit/app/app.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/app/window_handle.h"
#include "platform/kit/window_system/window_system.h"
#include "platform/linux/window/geometry.h"

namespace orvix_desktop::call {

// What a view gets besides the window options.
struct CallWindowArgs {
  kit::Entity<call::Call> call;
  // The shared screen a screen window or a fullscreen share shows.
  std::optional<kit::Entity<call::Screen>> screen;
  // Screen window: the width it opened with, and the remembered place it goes to (logical,
  // y upward) when that place is still on a display.
  float width = 0;
  std::optional<orvix_linux::window::Rect> remembered;
  // Fullscreen share: until when its controls show.
  kit::Executor::TimePoint controls_until{};
  // Transcript window: its size.
  kit::Size size;
};

using OpenCallWindow = std::function<std::expected<kit::AnyWindowHandle, kit::Error>(
    kit::App&, const kit::WindowOptions&, const CallWindowArgs&)>;

struct CallWindowViews {
  OpenCallWindow capsule;        // the floating widget
  OpenCallWindow screen_window;  // one floating window of a shared screen
  OpenCallWindow fullscreen;     // one shared screen shown fullscreen
  OpenCallWindow regular;        // the call window
  OpenCallWindow transcript;     // the transcript window
  // Tells an open fullscreen share that its share ended; the view closes its own window.
  std::function<std::expected<void, kit::Error>(kit::App&, kit::AnyWindowHandle)> share_ended;
};

// The App's openers, made empty on first use; the App's global is their only owner.
[[nodiscard]] CallWindowViews& call_window_views(kit::App& app);

// Held weakly by work the manager posts: it is alive exactly while the App is.
[[nodiscard]] std::weak_ptr<CallWindowViews> call_window_views_life(kit::App& app);

}  // namespace orvix_desktop::call
