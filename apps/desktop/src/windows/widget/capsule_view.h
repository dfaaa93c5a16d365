// Opens the floating widget's window for the window manager: the `capsule` view hook.
//
//   widget::register_capsule_view(app, hooks);   // at start-up, after the call windows' views
//
// Main thread only.
#pragma once

#include <expected>

#include "apps/desktop/src/state/call/call_window_hooks.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "platform/kit/app/app.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/app/window_handle.h"
#include "platform/kit/window_system/window_system.h"

namespace orvix_desktop::widget {

// Opens a widget window for the call with these options and starts the widget's tasks
// (widget_parts.h).
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> open_capsule_window(
    kit::App& app, const kit::WindowOptions& options, const call::CallWindowArgs& args);

// Makes the window manager open the widget for a call (instead of the call window), with its
// gestures and tasks plugged in, and `program` as the steps its menu runs (the call window's).
void register_capsule_view(kit::App& app, call::CallWindowHooks program);

}  // namespace orvix_desktop::widget
