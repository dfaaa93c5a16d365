/*
 * Runs a recording's pictures through two threads: one makes the source, captures, converts and
 * queues, the other drains the queue into the file. `start` returns once the source is made and
 * the format is known, while the capture thread sleeps until `write_into` hands it an origin.
 * `stop` ends the stages in the order the pictures flow: capture joined, queue closed, encoder
 * joined. Both threads report through one failure slot, read under the mutex.
 */
#include "core/record/screen_recorder.h"

#include <future>
#include <system_error>
#include <utility>

#include "brenthal/src/video/video_conversions.h"
#include "core/record/record_log.h"
#include "core/runtime/runtime.h"
#include "core/screen/capture_pacer.h"
#include "core/screen/screen_settings.h"

namespace orvix_core::record {
namespace {

using Clock = std::chrono::steady_clock;

// The size a recording of a `width` x `height` screen has: the share's limit, then even, as
// the encoder needs.
std::pair<int, int> video_size(int width, int height, std::uint32_t max_width) {
  // Clearing the lowest bit rounds down to even: 1365 becomes 1364, and 1 becomes 0, which `start`
  // then refuses.
  const auto [w, h] = screen::screen_frame_size(width, height, max_width);
  return {w & ~1, h & ~1};
}

}  // namespace

std::expected<std::unique_ptr<ScreenRecorder>, std::string> ScreenRecorder::start(
    ScreenPlan plan) {
  if (!plan.source) return std::unexpected(std::string("the screen cannot be captured"));
  if (plan.frame_rate == 0) plan.frame_rate = 1;
  std::unique_ptr<ScreenRecorder> recorder(new ScreenRecorder());
  recorder->plan_ = std::move(plan);
  std::promise<std::expected<void, std::string>> made;
  auto ready = made.get_future();
  try {
    // The thread holds a bare pointer to the recorder; that works because the destructor joins it
    // through `stop`.
    recorder->capture_thread_ = std::thread([self = recorder.get(), made = std::move(made)]() mutable {
      runtime::set_current_thread_name("record-screen");
      // Made here and not in `start`, because a source must be made, used and destroyed on one
      // thread.
      auto source = self->plan_.source();
      if (!source) {
        made.set_value(std::unexpected(source.error()));
        return;
      }
      const auto [width, height] = (*source)->size();
      const auto [w, h] = video_size(width, height, self->plan_.max_width);
      if (w < 2 || h < 2) {
        made.set_value(std::unexpected(std::string("the screen's size is not supported")));
        return;
      }
      // Written before the promise is fulfilled, so the caller can read `format()` without the
      // lock once `start` returns.
      self->format_ = VideoFormat{.width = w,
                                  .height = h,
                                  .frame_rate = self->plan_.frame_rate,
                                  .max_bitrate = self->plan_.max_bitrate};
      made.set_value({});
      if (const auto origin = self->wait_for_origin()) self->capture(**source, *origin);
    });
  } catch (const std::system_error&) {
    return std::unexpected(std::string("the screen recording could not start"));
  }
  if (auto started = ready.get(); !started) {
    // The thread returns right after reporting an error, so this join is short; with `stopped_`
    // set, the destructor has nothing left to do.
    recorder->capture_thread_.join();
    recorder->stopped_ = true;
    return std::unexpected(started.error());
  }
  return recorder;
}

ScreenRecorder::~ScreenRecorder() { (void)stop(); }

std::optional<Clock::time_point> ScreenRecorder::wait_for_origin() {
  std::unique_lock lock(mutex_);
  origin_given_.wait(lock, [this] { return origin_.has_value() || stop_.load(); });
  // Stop wins even when an origin has also been given, so no picture is taken after it.
  if (stop_.load()) return std::nullopt;
  return origin_;
}

void ScreenRecorder::capture(ScreenSource& source, Clock::time_point origin) {
  screen::CapturePacer pacer(plan_.frame_rate, Clock::now());
  const auto take = [this, origin](const ScreenPicture& picture) {
    if (picture.width < 2 || picture.height < 2 || !picture.argb) return;
    // Timed before the conversion, so that slow converting or scaling doesn't shift the picture's
    // time.
    const auto at_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
    // Chroma has half the width, rounded up: a picture 5 wide needs 3.
    const int chroma = (picture.width + 1) / 2;
    auto buffer =
        brenthal::new_i420_buffer(picture.width, picture.height, picture.width, chroma, chroma);
    if (!brenthal::convert_argb_to_i420(picture.argb, picture.stride, buffer.planes(),
                                        picture.width, picture.height)) {
      return;
    }
    // A screen that changed its size mid-recording is fitted to the video's.
    if (picture.width != format_.width || picture.height != format_.height) {
      buffer = brenthal::scale_buffer(buffer, format_.width, format_.height);
    }
    (void)queue_.push({std::move(buffer), at_us});
  };
  while (!stop_.load()) {
    if (auto captured = source.capture(take); !captured) {
      set_failure(captured.error());
      return;
    }
    const auto now = Clock::now();
    const auto next = pacer.after_capture(now);
    // Sleeps in short steps, so that a stop at a low frame rate is not kept waiting.
    for (auto at = now; at < next && !stop_.load(); at = Clock::now()) {
      // At 1 frame a second the wait can be near a second; in steps of 50 ms a stop is noticed
      // after about one step.
      std::this_thread::sleep_until(std::min(next, at + std::chrono::milliseconds(50)));
    }
  }
}

std::expected<void, std::string> ScreenRecorder::write_into(ScreenFile& file,
                                                            Clock::time_point origin) {
  try {
    // The video thread starts before the origin is given, so the queue has its reader when the
    // first picture arrives. If it can't start, the origin stays unset and the capture thread
    // waits on until `stop`.
    video_thread_ = std::thread([this, &file] {
      runtime::set_current_thread_name("record-video");
      encode(file);
    });
  } catch (const std::system_error&) {
    return std::unexpected(std::string("the screen recording could not start"));
  }
  {
    std::lock_guard lock(mutex_);
    origin_ = origin;
  }
  origin_given_.notify_one();
  return {};
}

void ScreenRecorder::encode(ScreenFile& file) {
  bool failed = false;
  while (auto frame = queue_.pop()) {
    // After a failure the queue is still emptied, so that the capture thread never waits.
    if (failed) continue;
    if (auto written = file.write_picture(frame->picture.const_planes(), frame->at_us); !written) {
      set_failure(written.error());
      failed = true;
    }
  }
  // The video is ended only when every write succeeded; after a failed one the file takes nothing
  // more.
  if (!failed) {
    if (auto ended = file.end_video(); !ended) set_failure(ended.error());
  }
}

void ScreenRecorder::set_failure(std::string why) {
  std::lock_guard lock(mutex_);
  // The first failure is kept, as later ones may only follow from it.
  if (!failure_) failure_ = std::move(why);
}

std::optional<std::string> ScreenRecorder::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::optional<std::string> ScreenRecorder::stop() {
  if (!stopped_) {
    stopped_ = true;
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex although atomic: otherwise the wake-up could fall between the waiter's
      // check and its sleep and be lost.
      stop_.store(true);
    }
    origin_given_.notify_one();
    if (capture_thread_.joinable()) capture_thread_.join();
    // Closed only after the capture thread has ended, so no push follows; the encoder then
    // finishes what is queued and leaves its loop.
    queue_.close();
    if (video_thread_.joinable()) video_thread_.join();
    if (const auto dropped = queue_.dropped(); dropped > 0) {
      record_log()->info("recording: {} screen pictures dropped while the encoder was behind",
                         dropped);
    }
  }
  return failure();
}

}  // namespace orvix_core::record
