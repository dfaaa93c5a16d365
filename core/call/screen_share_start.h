// The seam between the engine's screen-share commands and the media pipeline's screen share.
//
//   // Engine::share_screen, after numbering the request under the state lock:
//   context->tasks.spawn(context->start_screen_share(context, number, request));
//   // the screen-capture thread, when its capture ends by itself:
//   spawn_screen_share_off(context, current_screen_requests, generation_of_the_share);
//
// A starter compares `number` with `EngineState::screen_requests` before it changes anything,
// stores its `RunningScreenShare` only while the number is still current, and reports
// `ScreenShareChanged` (on, with frame rate and motion) or `MediaProblem` "screen share: {}".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/runtime/asio.h"
#include "core/video/video_sink.h"

namespace orvix_core::call {

struct EngineContext;
using Context = std::shared_ptr<const EngineContext>;

// One screen-share request as the desktop gives it; the two leading numbers are carried
// unchanged until the share's track exists (the desktop's toggle passes zeros).
struct ScreenShareRequest {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint32_t frame_rate = 0;
  bool motion = false;
  video::SharedVideoSink sink;  // released by the share without use
};

using ScreenShareStarter =
    std::function<runtime::Awaitable<void>(Context, std::uint64_t number, ScreenShareRequest)>;

// Used when the engine was given no starter: reports that this computer shares no screen.
[[nodiscard]] runtime::Awaitable<void> no_screen_share(Context context, std::uint64_t number,
                                                       ScreenShareRequest request);

// Spawns the stop of the share of request `number`: with `generation` (a stop from the capture
// thread) only while that call is current, and it overtakes a start in flight.
void spawn_screen_share_off(const Context& context, std::uint64_t number,
                            std::optional<std::uint64_t> generation);

}  // namespace orvix_core::call
