/*
 * Runs one share's capture on its own thread: it makes the capturer, settles which display to
 * send, then loops at the share's rate until a stop flag rises. Each `capture_frame` leads through
 * the callback to `push_screen_frame`, which feeds the room's video source and the preview. The
 * `ScreenFrameSink` on the thread's stack carries the state between loop and callback. The share's
 * flag means the engine has already let go of it; the sink's flag alone means the share ended by
 * itself, and then the thread spawns the task that takes it off.
 */
#include "core/screen/screen_capture.h"

#include <thread>

#include "brenthal/src/screen/desktop_capturer_portal.h"
#include "brenthal/src/video/video_conversions.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "core/runtime/runtime.h"
#include "core/screen/capture_pacer.h"
#include "core/screen/main_display.h"
#include "core/screen/screen_choice.h"
#include "core/screen/screen_log.h"
#include "core/screen/screen_settings.h"
#include "core/screen/screen_share.h"
#include "platform/livekit/bridge_video_frame.h"
#include "platform/livekit/video_source.h"

namespace orvix_core::screen {
namespace {

std::int64_t wall_clock_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads the latest request number under the lock and lets go before spawning. The task compares
// that number and the call's generation again, so a start or stop arriving in between wins and
// this end does nothing.
void end_share(const ScreenCaptureInput& input) {
  std::uint64_t number = 0;
  {
    auto locked = input.call.lock();
    number = locked.slot.requests;
  }
  (void)input.call.tasks.spawn(screen_share_off_task(input.call, number, input.call_generation));
}

void report(const ScreenCaptureInput& input, std::string text) {
  input.call.problem(std::move(text));
  end_share(input);
}

// The screen capturer of this session: the portal's in a Wayland session (with the choice made
// at the last share, when one is kept), else X11's.
std::unique_ptr<brenthal::DesktopCapturer> session_screen_capturer(ScreenChoice& choice) {
  if (brenthal::portal_capture_session()) {
    return brenthal::new_portal_capturer({.restore_token = choice.take(), .show_cursor = true});
  }
  return brenthal::new_desktop_capturer(brenthal::DesktopSourceType::Screen, true);
}

}  // namespace

std::optional<std::string> portal_end_sentence(brenthal::PortalAnswer answer) {
  switch (answer) {
    case brenthal::PortalAnswer::Cancelled:
      return std::string(kShareCancelled);
    case brenthal::PortalAnswer::Failed:
      return std::string(kShareCancelled) + ": the desktop did not allow it";
    default:
      return std::nullopt;
  }
}

bool push_screen_frame(ScreenFrameSink& sink, const brenthal::DesktopFrameView& frame) {
  // `expected` is empty through the portal, where frames of any size pass this check.
  if (sink.expected &&
      (frame.width != sink.expected->first || frame.height != sink.expected->second)) {
    capture_log()->warn(
        "screen share: a frame that isn't the main display; stopping width={} height={} "
        "expected={}x{}",
        frame.width, frame.height, sink.expected->first, sink.expected->second);
    return false;
  }
  // True here and after a failed conversion: the frame is skipped and the share goes on.
  if (frame.width < 2 || frame.height < 2 || !frame.data) return true;
  // Rounded up so that an odd width keeps its last column: 1367 pixels need 684 chroma samples,
  // not 683.
  const int chroma = (frame.width + 1) / 2;
  auto buffer = brenthal::new_i420_buffer(frame.width, frame.height, frame.width, chroma, chroma);
  if (!brenthal::convert_argb_to_i420(frame.data, frame.stride, buffer.planes(), frame.width,
                                      frame.height)) {
    return true;
  }
  const auto [width, height] = screen_frame_size(frame.width, frame.height, sink.max_width);
  // Comparing widths is enough, since `screen_frame_size` changes the height only together with
  // the width.
  if (width != frame.width) buffer = brenthal::scale_buffer(buffer, width, height);
  const auto elapsed = std::chrono::steady_clock::now() - sink.started;
  std::int64_t timestamp_us =
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  // A first frame within the same microsecond as `started` would be stamped 0; the wall clock
  // gives a positive time instead.
  if (timestamp_us <= 0) timestamp_us = wall_clock_us();
  auto builder = brenthal::new_video_frame_builder();
  builder->set_video_frame_buffer(buffer.buffer());
  builder->set_timestamp_us(timestamp_us);
  if (sink.video_source) (void)sink.video_source->capture_native(*builder->build());
  // Comes last because it moves the buffer away; the preview gets the scaled picture under the
  // room's timestamp.
  if (sink.preview && *sink.preview) (*sink.preview)(livekit::shared_video_frame(std::move(buffer), timestamp_us));
  if (++sink.delivered == 1) {
    capture_log()->info("first screen frame captured width={} height={}", frame.width,
                        frame.height);
  }
  return true;
}

bool spawn_screen_capture_thread(ScreenCaptureInput input) {
  // Both are copied out first, because `input` is moved into the lambda within the same call.
  auto threads = input.call.threads;
  auto stop = input.share_stop;
  return threads->start(std::move(stop), [input = std::move(input)]() mutable {
    run_screen_capture_thread(std::move(input));
  });
}

void run_screen_capture_thread(ScreenCaptureInput input) {
  runtime::set_current_thread_name("screen-capture");
  auto capturer =
      input.make_capturer ? input.make_capturer() : session_screen_capturer(*input.call.choice);
  if (!capturer) {
    report(input, "screen capture unavailable");
    return;
  }
  // Through the portal the person chooses in the desktop's dialog, and frames come at the
  // chosen output's size in device pixels, which may change: neither the main display nor its
  // size applies.
  const bool portal = capturer->through_portal();
  ScreenFrameSink sink;
  sink.video_source = input.video_source;
  sink.preview = input.preview;
  sink.max_width = screen_settings(input.frame_rate, input.motion).max_width;
  if (!portal) {
    std::optional<MainDisplay> main =
        input.find_main ? input.find_main(*capturer)
                        : select_main_display(capturer->get_source_list(), primary_monitor());
    if (!main) {
      report(input, "can't find the main display to share");
      return;
    }
    // Any frame of another size will now stop the share, which keeps a different display from
    // being sent.
    sink.expected = std::make_pair(main->width, main->height);
    (void)capturer->select_source(main->source_id);
  } else {
    capture_log()->info("screen share: through the desktop's screen-sharing portal");
  }
  // The callback refers to the local `sink`, so the capturer must be gone before this function's
  // locals are.
  capturer->start_capture(
      [&sink](brenthal::CaptureResult result, const brenthal::DesktopFrameView* frame) {
        if (result == brenthal::CaptureResult::Temporary) return;
        if (result == brenthal::CaptureResult::Permanent || !frame) {
          // Only raises the flag: the capturer is still inside `capture_frame` here, so the loop
          // ends and destroys it afterwards.
          sink.stop->store(true);
          return;
        }
        if (!push_screen_frame(sink, *frame)) sink.stop->store(true);
      });

  CapturePacer pacer(input.frame_rate, std::chrono::steady_clock::now());
  bool granted = false;
  while (!input.share_stop->load() && !sink.stop->load()) {
    capturer->capture_frame();
    // `granted` makes this happen once per share; the token is kept as soon as the grant is seen,
    // not at the end.
    if (portal && !granted && capturer->portal_answer() == brenthal::PortalAnswer::Granted) {
      granted = true;
      input.call.choice->keep(capturer->restore_token());
    }
    const auto now = std::chrono::steady_clock::now();
    // At 30 frames a second slots are about 33 ms apart: a first capture of 10 ms is followed by
    // some 23 ms of sleep, one of 50 ms by the next capture at once.
    if (const auto next = pacer.after_capture(now); now < next) std::this_thread::sleep_until(next);
  }
  // With the share's flag up the engine is already ending it, so neither a sentence nor a second
  // end is sent.
  if (const auto sentence = portal ? portal_end_sentence(capturer->portal_answer()) : std::nullopt;
      sentence && sink.stop->load() && !input.share_stop->load()) {
    capture_log()->info("screen share: the desktop's portal ended it answer={}",
                        static_cast<int>(capturer->portal_answer()));
    // The capturer goes before the person is told, so the portal capture is over by the time the
    // sentence shows.
    capturer.reset();
    report(input, *sentence);
    return;
  }
  if (sink.stop->load() && !input.share_stop->load()) {
    capture_log()->info("screen capture ended (picker cancelled or source closed)");
    end_share(input);
  }
  // `capturer` was declared before `sink` and would outlive it on return; resetting it here ends
  // it while the callback's `sink` still exists.
  capturer.reset();
}

}  // namespace orvix_core::screen
