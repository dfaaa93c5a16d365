// Sharing the main display in a call: the start task, the matching stop task and unpublish.
//
//   // share-screen command, under the state lock: number = ++state.screen_requests;
//   call.tasks.spawn(screen::start_screen_share(call, number, {.frame_rate = 15}));
//   // stop command: number = ++state.screen_requests;
//   call.tasks.spawn(screen::screen_share_off_task(call, number, std::nullopt));
//
// Every start and stop takes a new `ScreenSlot::requests` number; only the task holding the
// latest one changes `ScreenSlot::running` and reports, so the last request wins whatever order
// the tasks end in. Outcomes: `ScreenCall::changed` (on with the rate and motion, or off),
// `ScreenCall::problem` "screen share: <why>", or nothing when overtaken. Tasks of the call's
// task set; they never hold the state lock across a wait.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime/asio.h"
#include "core/screen/screen_call.h"
#include "core/screen/screen_capture.h"
#include "core/video/video_sink.h"

namespace livekit {
class Room;
}

namespace orvix_core::screen {

struct ShareRequest {
  std::uint32_t frame_rate = 0;  // 0 counts as 1
  bool motion = false;
  video::SharedVideoSink preview;  // the desktop's preview of the share; may be null
  CapturerFactory make_capturer;  // empty: the X11 screen capturer
  MainDisplayFinder find_main;    // empty: RandR's primary monitor
};

[[nodiscard]] runtime::Awaitable<void> start_screen_share(ScreenCall call, std::uint64_t number,
                                                          ShareRequest request);

// Ends the share of request `number`: unpublishes its track, stops its capture and reports the
// share off while `number` is still the latest. `generation` is given when the
// capture thread ends the share itself: then only a share of that connection is ended, and the
// stop takes a new number of its own.
[[nodiscard]] runtime::Awaitable<void> screen_share_off_task(
    ScreenCall call, std::uint64_t number, std::optional<std::uint64_t> generation);

// Unpublishes the share's track; a failure is logged and otherwise ignored.
[[nodiscard]] runtime::Awaitable<void> unpublish_screen_track(std::shared_ptr<livekit::Room> room,
                                                              std::string track_sid);

}  // namespace orvix_core::screen
