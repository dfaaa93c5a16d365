#include "core/call/engine_screen.h"

#include <utility>

namespace orvix_core::call {

screen::ScreenCall engine_screen(const Context& context) {
  return {
      .lock =
          [state = context->state] {
            auto lock = state->lock();
            EngineState& s = state->state();
            return screen::LockedScreenSlot{
                std::move(lock), {s.screen_requests, s.screen_share, s.room, s.call_generation}};
          },
      .changed =
          [events = context->events](std::optional<screen::ShareStarted> on) {
            if (on) {
              events.send(event::ScreenShareChanged{true, on->frame_rate, on->motion});
            } else {
              events.send(event::ScreenShareChanged{false, std::nullopt, std::nullopt});
            }
          },
      .problem = [events = context->events](
                     std::string message) { events.send(event::MediaProblem{std::move(message)}); },
      .tasks = context->tasks,
      .threads = context->threads,
      .choice = context->screen_choice,
  };
}

}  // namespace orvix_core::call
