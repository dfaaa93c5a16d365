// The engine's side of turning the camera on and off: what the camera's tasks may use of it.
//
//   context->tasks.spawn(camera::start_camera(engine_camera(context), number));
#pragma once

#include "core/call/engine_context.h"
#include "core/camera/camera_call.h"

namespace orvix_core::call {

// The call's camera fields of `context`'s state, its event channel (`CameraChanged`,
// `MediaProblem`), task set, blocking pool and camera opener.
[[nodiscard]] camera::CameraCall engine_camera(const Context& context);

}  // namespace orvix_core::call
