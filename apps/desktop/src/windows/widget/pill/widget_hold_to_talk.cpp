#include "apps/desktop/src/windows/widget/pill/widget_hold_to_talk.h"

namespace orvix_desktop::widget {

kit::Task<void> hold_mic_to_talk(kit::Executor& executor, MicHoldSteps steps) {
  // Waiting: a release before 280 ms was a click, which the tile's click listener handles.
  std::chrono::nanoseconds held{0};
  while (true) {
    kit::SleepAwaiter poll = kit::sleep(executor, kMicHoldPoll);
    co_await poll;
    held += kMicHoldPoll;
    if (!steps.primary_down()) co_return;
    if (held >= kMicHoldBegins) break;
  }
  if (!steps.begin_hold()) co_return;

  // Holding, while the button stays down and the setting stays on.
  while (steps.primary_down()) {
    const std::optional<bool> on = steps.setting_on();
    if (!on) co_return;
    if (!*on) break;
    kit::SleepAwaiter poll = kit::sleep(executor, kMicHoldPoll);
    co_await poll;
  }
  steps.end_hold();

  kit::SleepAwaiter swallow = kit::sleep(executor, kMicHoldSwallow);
  co_await swallow;
  steps.reset();
}

}  // namespace orvix_desktop::widget
