/*
 * Builds the ScreenCall through which the share's tasks reach the engine: locked access to the
 * share's fields of EngineState, callbacks that turn changes and problems into events, and the
 * task set, threads and display choice.
 */
#include "core/call/engine_screen.h"

#include <utility>

namespace orvix_core::call {

screen::ScreenCall engine_screen(const Context& context) {
  return {
      .lock = locked_state<screen::ScreenSlot>(
          context,
          [](EngineState& s) -> screen::ScreenSlot {
            return {s.screen_requests, s.screen_share, s.room, s.call_generation};
          }),
      .changed =
          [events = context->events](std::optional<screen::ShareStarted> on) {
            // No value means the share is off, so the event carries neither a rate nor motion.
            if (on) {
              events.send(event::ScreenShareChanged{true, on->frame_rate, on->motion});
            } else {
              events.send(event::ScreenShareChanged{false, std::nullopt, std::nullopt});
            }
          },
      .problem = media_problem(context),
      .tasks = context->tasks,
      .threads = context->threads,
      .choice = context->screen_choice,
  };
}

}  // namespace orvix_core::call
