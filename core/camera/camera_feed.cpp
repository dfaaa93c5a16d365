/*
 * Keeps one camera capture behind a track and swaps it for another while the first goes on.
 * `start` and `move_to` both use `start_capture`, which gives each capture its own ticket, and the
 * gate they share names the ticket that holds the source. `move_mutex_` is taken before `mutex_`,
 * and that before the gate's mutex; no camera is started or stopped while `mutex_` is held.
 */
#include "core/camera/camera_feed.h"

#include <utility>

#include "core/camera/camera_log.h"

namespace orvix_core::camera {

CameraFeed::CameraFeed(CameraTarget target, CameraThreadDeps deps, CameraOpenerFor open)
    : target_(std::move(target)), deps_(std::move(deps)), open_(std::move(open)) {}

CameraFeed::~CameraFeed() { stop(); }

std::expected<std::unique_ptr<CameraFeed>, std::string> CameraFeed::start(
    std::shared_ptr<livekit::VideoSource> source, video::SharedVideoSink self_view,
    std::optional<std::string> camera, CameraThreadDeps deps, CameraOpenerFor open) {
  auto gate = std::make_shared<FrameGate>();
  // Set before the capture starts: the first capture carries ticket 1, so it holds the gate from
  // the beginning.
  gate->holder = 1;
  std::unique_ptr<CameraFeed> feed(new CameraFeed(
      CameraTarget{.video_source = std::move(source),
                   .self_view = std::move(self_view),
                   .started = std::chrono::steady_clock::now(),
                   .gate = std::move(gate)},
      std::move(deps), std::move(open)));
  auto capture = feed->start_capture(camera, 1);
  if (!capture) return std::unexpected(capture.error());
  std::lock_guard lock(feed->mutex_);
  feed->capture_ = std::move(*capture);
  feed->camera_ = std::move(camera);
  feed->tickets_ = 1;
  return feed;
}

std::expected<std::unique_ptr<CameraCapture>, std::string> CameraFeed::start_capture(
    const std::optional<std::string>& camera, std::uint64_t ticket) const {
  CameraTarget target = target_;
  target.ticket = ticket;
  CameraThreadDeps deps = deps_;
  deps.open = [open = open_, camera] { return open(camera); };
  return start_camera_thread(std::move(target), std::move(deps));
}

std::expected<bool, std::string> CameraFeed::move_to(std::optional<std::string> camera) {
  std::lock_guard moving(move_mutex_);
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || camera_ == camera) return false;
    ticket = ++tickets_;
  }
  auto next = start_capture(camera, ticket);
  if (!next) return std::unexpected(next.error());
  std::unique_ptr<CameraCapture> old;
  bool moved = false;
  {
    std::lock_guard lock(mutex_);
    // A stop came while the new camera was starting. It has already taken the old capture, so the
    // new one is stopped here.
    if (stopped_) {
      old = std::move(*next);
    } else {
      {
        std::lock_guard gate(target_.gate->mutex);
        target_.gate->holder = ticket;
      }
      old = std::exchange(capture_, std::move(*next));
      camera_ = std::move(camera);
      moved = true;
    }
  }
  // Outside `mutex_`, so that `camera` and `stop` need not wait for the old capture to end.
  if (old) old->stop();
  if (moved) platform_log()->info("the capture moved to another camera");
  return moved;
}

void CameraFeed::stop() {
  std::unique_ptr<CameraCapture> capture;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    capture = std::move(capture_);
  }
  if (capture) capture->stop();
}

std::optional<std::string> CameraFeed::camera() const {
  std::lock_guard lock(mutex_);
  return camera_;
}

}  // namespace orvix_core::camera
