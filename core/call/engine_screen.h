// The engine's side of sharing the screen: what the share's tasks and its capture thread may
// use of it.
//
//   context->tasks.spawn(screen::start_screen_share(engine_screen(context), number, request));
#pragma once

#include "core/call/engine_context.h"
#include "core/screen/screen_call.h"

namespace orvix_core::call {

// The call's screen-share fields of `context`'s state, its event channel
// (`ScreenShareChanged`, `MediaProblem`), task set, threads and the remembered screen choice.
[[nodiscard]] screen::ScreenCall engine_screen(const Context& context);

}  // namespace orvix_core::call
