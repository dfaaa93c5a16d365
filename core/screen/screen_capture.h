// The screen share's capture thread "screen-capture": drives the desktop capturer at the
// share's frame rate and hands each frame, converted to I420 and scaled to the share's width,
// to the track's video source. In a Wayland session the capturer is the desktop's portal: its
// GLib context runs inside each capture, the person picks what to share in the desktop's own
// dialog, and a cancelled dialog or a refusing portal ends the share with a sentence.
//
// The thread owns the capturer; captures and their results run on it. It ends within one
// capture interval after either stop flag rises: the share's (raised by the engine when the
// share is dropped) or the sink's (raised on this thread when the capturer fails for good or a
// frame of another size than the main display arrives). When the share ended by itself, the
// thread asks the engine to end it (`screen_share_off_task`). It is one of the engine's
// threads (`ScreenCall::threads`): the track's source it holds posts size changes to the room
// client on the engine's runtime, so the engine's teardown raises its stop flag and joins it
// before the runtime goes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "brenthal/src/screen/desktop_capturer.h"
#include "core/screen/main_display.h"
#include "core/screen/screen_call.h"
#include "core/video/video_sink.h"

namespace livekit {
class VideoSource;
}

namespace orvix_core::screen {

// The frame callback's state.
struct ScreenFrameSink {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::uint64_t delivered = 0;
  std::shared_ptr<livekit::VideoSource> video_source;
  // The desktop's preview of the share; may be null. It gets what the room gets, on this
  // computer only.
  video::SharedVideoSink preview;
  std::uint32_t max_width = 2560;
  std::optional<std::pair<int, int>> expected;  // the main display's size
};

// What the share ends with when the desktop's portal said no before the first frame.
inline constexpr std::string_view kShareCancelled = "Screen sharing was cancelled";

// The sentence for a portal's answer that ends a share: the person cancelled the dialog, or
// the portal refused or failed. None for the others.
[[nodiscard]] std::optional<std::string> portal_end_sentence(brenthal::PortalAnswer answer);

// Converts, scales and hands on one frame. False when the frame is not the main display's
// size (the share must stop).
[[nodiscard]] bool push_screen_frame(ScreenFrameSink& sink,
                                     const brenthal::DesktopFrameView& frame);

// Makes the capturer; the thread's own seam, so that tests can stand in for the X server.
using CapturerFactory = std::function<std::unique_ptr<brenthal::DesktopCapturer>()>;
using MainDisplayFinder = std::function<std::optional<MainDisplay>(brenthal::DesktopCapturer&)>;

struct ScreenCaptureInput {
  ScreenCall call;
  std::uint64_t call_generation = 0;
  std::shared_ptr<livekit::VideoSource> video_source;
  std::shared_ptr<std::atomic<bool>> share_stop;
  video::SharedVideoSink preview;  // may be null
  std::uint32_t frame_rate = 0;
  bool motion = false;
  // Empty: the session's screen capturer with the cursor (X11's, or the portal's in a Wayland
  // session, which asks the person unless the last choice is kept: screen_choice.h).
  CapturerFactory make_capturer;
  MainDisplayFinder find_main;  // empty: RandR's primary monitor; unused through the portal
};

// The thread body.
void run_screen_capture_thread(ScreenCaptureInput input);
// Starts the thread among the engine's threads (`input.call.threads`, which count it while it
// runs): it ends by itself after a stop, within one interval, and the engine's teardown joins
// it before the runtime goes. False, with nothing started, once that teardown has begun. Throws
// std::system_error when the system makes no thread.
[[nodiscard]] bool spawn_screen_capture_thread(ScreenCaptureInput input);

}  // namespace orvix_core::screen
