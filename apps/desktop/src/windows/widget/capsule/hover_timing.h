// The widget's hover tasks: the open card closes once the pointer has stayed away from the
// widget long enough (`watch_hover`, every 60 ms), and resting on a face opens that member's
// card after 250 ms (`delay_member_hover`).
//
// Both run on the main thread; their steps are updates of the widget done by the caller's
// functions. Dropping a task cancels it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::widget {

inline constexpr std::chrono::milliseconds kHoverWatch{60};
inline constexpr std::chrono::milliseconds kMemberHoverDelay{250};
// How long the pointer may stay away before a member's card closes, and before any other.
inline constexpr std::chrono::milliseconds kMemberCardGrace{250};
inline constexpr std::chrono::seconds kCardGrace{5};

enum class HoverCard : std::uint8_t {
  Done,      // nothing is open: the watch ends
  KeepOpen,  // look again in 60 ms
  Close,     // drop the tile-hover task, clear the hovered control, render; the watch ends
};

// One look of the hover watch. `outside` is the watch's count of time the pointer has spent
// outside the widget window; a pointer that cannot be measured counts as inside.
[[nodiscard]] HoverCard keep_hover_card(const std::optional<HoveredControl>& hovered,
                                        bool pointer_inside, bool any_button_down,
                                        std::chrono::nanoseconds& outside);

// Every 60 ms runs `step` with the time-outside counter; none means the widget or its window
// is gone. When it reports done (or none), runs `finish` once (the widget frees the task's
// slot) and ends.
[[nodiscard]] kit::Task<void> watch_hover(
    kit::Executor& executor,
    std::function<std::optional<bool>(std::chrono::nanoseconds& outside)> step,
    std::function<void()> finish);

// After 250 ms runs `open` (which makes the member the hovered control).
[[nodiscard]] kit::Task<void> delay_member_hover(kit::Executor& executor,
                                                 std::function<void()> open);

// Every `period` runs `step` until it reports true (done, or the widget is gone). The drag
// tasks of the widget and of a bubble (40 ms) and the layout tick (1 s) are such loops.
[[nodiscard]] kit::Task<void> repeat_until_done(kit::Executor& executor,
                                                std::chrono::nanoseconds period,
                                                std::function<bool()> step);

}  // namespace orvix_desktop::widget
