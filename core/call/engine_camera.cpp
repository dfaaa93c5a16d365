/*
 * Bundles what the camera's tasks need from the engine's context into one value. Its callbacks
 * hold their own copies of the state handle or event sender, so they work without a reference to
 * the `context` argument.
 */
#include "core/call/engine_camera.h"

#include <utility>

namespace orvix_core::call {

camera::CameraCall engine_camera(const Context& context) {
  return {
      .lock = locked_state<camera::CameraSlot>(context,
                                               [](EngineState& s) -> camera::CameraSlot {
                                                 // Filled by position, so the order must follow the
                                                 // members of `CameraSlot`. The pick runs with the
                                                 // state lock held.
                                                 return {s.camera_start, s.camera_stop_pending,
                                                         s.camera,       s.camera_preview,
                                                         s.room,         s.call_generation};
                                               }),
      .changed = [events = context->events](bool on) { events.send(event::CameraChanged{on}); },
      .problem = media_problem(context),
      .tasks = context->tasks,
      .blocking = context->blocking,
      .open_camera = context->open_camera,
      .choice = context->camera_choice,
  };
}

}  // namespace orvix_core::call
