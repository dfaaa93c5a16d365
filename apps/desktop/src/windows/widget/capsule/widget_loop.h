// The loop under the widget's timed tasks (the widget's drag, a bubble's drag, the layout tick):
// a step every period, each an update of the widget.
//
//   co_await repeat_widget_update(app, widget, kDragTick, [&](Capsule& c, auto& cx) { ... });
//
// Main thread only. The loop holds the widget weakly and ends when it goes.
#pragma once

#include <chrono>
#include <functional>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::widget {

// Every `period` runs `step` as an update of the widget until it reports true (done); ends
// without another step once the widget is gone.
[[nodiscard]] kit::Task<void> repeat_widget_update(
    kit::App& app, kit::WeakEntity<Capsule> widget, std::chrono::nanoseconds period,
    std::function<bool(Capsule&, kit::Context<Capsule>&)> step);

}  // namespace orvix_desktop::widget
