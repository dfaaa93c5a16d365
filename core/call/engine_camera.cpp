#include "core/call/engine_camera.h"

#include <utility>

namespace orvix_core::call {

camera::CameraCall engine_camera(const Context& context) {
  return {
      .lock =
          [state = context->state] {
            auto lock = state->lock();
            EngineState& s = state->state();
            return camera::LockedCameraSlot{std::move(lock),
                                            {s.camera_start, s.camera_stop_pending, s.camera,
                                             s.camera_preview, s.room, s.call_generation}};
          },
      .changed = [events = context->events](bool on) { events.send(event::CameraChanged{on}); },
      .problem = [events = context->events](
                     std::string message) { events.send(event::MediaProblem{std::move(message)}); },
      .tasks = context->tasks,
      .blocking = context->blocking,
      .open_camera = context->open_camera,
      .choice = context->camera_choice,
  };
}

}  // namespace orvix_core::call
