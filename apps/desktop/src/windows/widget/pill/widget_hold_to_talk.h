// The mic tile held down to talk: after 280 ms with the primary button still down the press
// becomes a hold that opens the microphone until the button is let go (or hold-to-talk is
// turned off), and the click that ends it is swallowed for 150 ms more.
//
//   slot = app.spawn(hold_mic_to_talk(app.executor(), {.primary_down = ..., ...}));
//
// The task runs on the main thread; each step is one short update of the widget or of the call
// done by the caller's functions. Dropping the task ends it at once, without its end steps (the
// widget's release ends a hold that is still talking).
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::widget {

inline constexpr std::chrono::milliseconds kMicHoldPoll{40};
inline constexpr std::chrono::milliseconds kMicHoldBegins{280};
inline constexpr std::chrono::milliseconds kMicHoldSwallow{150};

// What the hold does, as updates of the widget and the call.
struct MicHoldSteps {
  // Whether the primary mouse button is down now (a read of the pointer, no update).
  std::function<bool()> primary_down;
  // The hold begins: sets the widget's hold flags and opens the microphone. False when the
  // call already talks through the talk key, or the widget is gone: the task ends.
  std::function<bool()> begin_hold;
  // The hold-to-talk setting; none when the widget is gone.
  std::function<std::optional<bool>()> setting_on;
  // The hold ends: clears the talking flag and mutes the microphone the hold opened.
  std::function<void()> end_hold;
  // 150 ms later: clears the flag that swallows the click ending the press.
  std::function<void()> reset;
};

[[nodiscard]] kit::Task<void> hold_mic_to_talk(kit::Executor& executor, MicHoldSteps steps);

}  // namespace orvix_desktop::widget
