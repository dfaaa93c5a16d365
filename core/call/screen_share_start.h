// The seam between the engine's screen-share commands and the media pipeline's screen share.
//
//   // Engine::share_screen, after numbering the request under the state lock:
//   context->tasks.spawn(context->start_screen_share(context, number, request));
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
  video::SharedVideoSink sink;  // the desktop's preview: gets the shared frames, on this computer
};

using ScreenShareStarter =
    std::function<runtime::Awaitable<void>(Context, std::uint64_t number, ScreenShareRequest)>;

// The media pipeline's share of the main display (core/screen).
[[nodiscard]] runtime::Awaitable<void> share_main_display(Context context, std::uint64_t number,
                                                          ScreenShareRequest request);

}  // namespace orvix_core::call
