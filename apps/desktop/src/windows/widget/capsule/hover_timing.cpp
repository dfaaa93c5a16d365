/*
 * Times hover cards by counting sleeps, not by reading a clock. Every task sleeps before it acts,
 * so nothing happens at the moment one starts. `watch_hover` owns the time-outside counter and
 * lends it to `step`, in the form that `keep_hover_card` takes.
 */
#include "apps/desktop/src/windows/widget/capsule/hover_timing.h"

namespace orvix_desktop::widget {

HoverCard keep_hover_card(const std::optional<HoveredControl>& hovered, bool pointer_inside,
                          bool any_button_down, std::chrono::nanoseconds& outside) {
  if (!hovered) return HoverCard::Done;
  if (pointer_inside) {
    outside = {};
    return HoverCard::KeepOpen;
  }
  // Adds one period per look outside, so a member's card closes on the fifth in a row: 4 × 60 =
  // 240 ms is still under the 250 ms grace, 300 ms is not.
  outside += kHoverWatch;
  if (hovered->kind == HoveredControl::Kind::Member) {
    return outside >= kMemberCardGrace ? HoverCard::Close : HoverCard::KeepOpen;
  }
  // A press elsewhere closes any other card at once.
  if (outside >= kCardGrace || any_button_down) return HoverCard::Close;
  return HoverCard::KeepOpen;
}

kit::Task<void> watch_hover(
    kit::Executor& executor,
    std::function<std::optional<bool>(std::chrono::nanoseconds& outside)> step,
    std::function<void()> finish) {
  std::chrono::nanoseconds outside{0};
  while (true) {
    kit::SleepAwaiter wait = kit::sleep(executor, kHoverWatch);
    co_await wait;
    const std::optional<bool> done = step(outside);
    // An empty result also leads to `finish`, which must therefore cope with a widget that is
    // gone.
    if (!done || *done) break;
  }
  finish();
}

kit::Task<void> delay_member_hover(kit::Executor& executor, std::function<void()> open) {
  kit::SleepAwaiter wait = kit::sleep(executor, kMemberHoverDelay);
  co_await wait;
  open();
}

kit::Task<void> repeat_until_done(kit::Executor& executor, std::chrono::nanoseconds period,
                                  std::function<bool()> step) {
  while (true) {
    kit::SleepAwaiter wait = kit::sleep(executor, period);
    co_await wait;
    if (step()) co_return;
  }
}

}  // namespace orvix_desktop::widget
