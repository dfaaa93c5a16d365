/*
 * Runs a step on the widget at a fixed period by giving repeat_until_done a callback that reports
 * when to stop.
 */
#include "apps/desktop/src/windows/widget/capsule/widget_loop.h"

#include "apps/desktop/src/windows/widget/capsule/hover_timing.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {

kit::Task<void> repeat_widget_update(kit::App& app, kit::WeakEntity<Capsule> widget,
                                     std::chrono::nanoseconds period,
                                     std::function<bool(Capsule&, kit::Context<Capsule>&)> step) {
  kit::Task<void> loop = widget::repeat_until_done(app.executor(), period, [&] {
    // Stays true when the widget is gone and the lambda never runs, which ends the loop.
    bool done = true;
    app.update_weak(widget,
                    [&](Capsule& capsule, kit::Context<Capsule>& cx) { done = step(capsule, cx); });
    return done;
  });
  // Awaited here because the callback refers to this coroutine's own parameters.
  co_await loop;
}

}  // namespace orvix_desktop::widget
