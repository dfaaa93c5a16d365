// The call window manager: the one place that decides which windows exist for a call.
//
// Each run compares the windows the call should have (window_plan.h) with those it records as
// open, opens what is missing, closes what is no longer wanted and leaves every other window
// alone, in this order: the floating widget, the floating screen windows, the fullscreen
// shares, the call window, the transcript window. The views come from call_window_views.h.
//
// Runs on the main thread, outside any update of the Call: the Call's host defers it after
// every change of what the windows must show. Windows are never closed inside a run: their
// removal is posted, and the run forgets them at once, so no window is closed twice.
#pragma once

#include <map>
#include <optional>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window_handle.h"
#include "platform/linux/window/geometry.h"

namespace orvix_desktop::window_manager {

// The call's open windows, kept in the Call (its `windows` field).
struct CallWindows {
  std::map<call::ScreenKey, kit::AnyWindowHandle> screen_windows;
  std::map<call::ScreenKey, kit::AnyWindowHandle> fullscreen_windows;
  std::optional<kit::AnyWindowHandle> capsule_window;
  std::optional<kit::AnyWindowHandle> call_window;
  std::optional<kit::AnyWindowHandle> transcript_window;
};

// The last place of each screen's floating window (logical, y upward), kept in the Call (its
// `window_entries` field) while the screen is shared.
using RememberedBounds = std::map<call::ScreenKey, orvix_linux::window::Rect>;

// One complete pass over the call's windows. Must not run inside an update of the Call.
void sync_call_windows(kit::App& app, const kit::Entity<call::Call>& call);

// Queues one pass after the current update, holding the Call strongly until then: what the
// Call's host does after every change of what the windows must show.
void schedule_sync_call_windows(kit::App& app, kit::Entity<call::Call> call);

// The record and the remembered places of a Call, as the manager left them (empty before its
// first run).
[[nodiscard]] const CallWindows& recorded_windows(const call::Call& call);
[[nodiscard]] const RememberedBounds& remembered_bounds(const call::Call& call);

}  // namespace orvix_desktop::window_manager
