// The capture behind one camera track: it reads one camera now, and moves to another without
// the track noticing.
//
//   auto feed = CameraFeed::start(source, self_view, "/dev/video2", deps, open);  // first picture
//   feed.value()->move_to("/dev/video0");  // the new camera's first picture, then the old stops
//   feed.value()->stop();
//
// A move starts the new camera beside the old one, which goes on feeding the source until the
// new one has its first picture; then the source's gate goes to the new camera and the old one
// is stopped. The source keeps its frames coming, with timestamps on one clock, and the track
// and its sender stay as they are. A camera that cannot be started leaves the old one running.
//
// Every call blocks (a camera's first picture, a camera's stop): run them on a blocking worker.
// Thread-safe: moves run one at a time; a stop during a move also stops what the move started.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/camera/camera_device.h"
#include "core/camera/camera_thread.h"

namespace orvix_core::camera {

class CameraFeed {
 public:
  // Starts `camera` (none: the system's first) feeding `source` and `self_view` (either may be
  // null). The start's error as `start_camera_thread` gives it.
  [[nodiscard]] static std::expected<std::unique_ptr<CameraFeed>, std::string> start(
      std::shared_ptr<livekit::VideoSource> source, video::SharedVideoSink self_view,
      std::optional<std::string> camera, CameraThreadDeps deps, CameraOpenerFor open);
  ~CameraFeed();
  CameraFeed(const CameraFeed&) = delete;
  CameraFeed& operator=(const CameraFeed&) = delete;

  // Moves to `camera`: true when it moved; false when it reads that camera already or was
  // stopped; the new camera's start error otherwise (the old camera goes on then).
  [[nodiscard]] std::expected<bool, std::string> move_to(std::optional<std::string> camera);
  // Stops the camera; later moves do nothing. Stopping twice is harmless.
  void stop();
  // The camera read now.
  [[nodiscard]] std::optional<std::string> camera() const;

 private:
  CameraFeed(CameraTarget target, CameraThreadDeps deps, CameraOpenerFor open);
  [[nodiscard]] std::expected<std::unique_ptr<CameraCapture>, std::string> start_capture(
      const std::optional<std::string>& camera, std::uint64_t ticket) const;

  const CameraTarget target_;  // its ticket unused: each capture has its own
  const CameraThreadDeps deps_;
  const CameraOpenerFor open_;

  std::mutex move_mutex_;  // held through a whole move
  mutable std::mutex mutex_;
  std::unique_ptr<CameraCapture> capture_;  // guarded by mutex_
  std::optional<std::string> camera_;       // guarded by mutex_
  std::uint64_t tickets_ = 0;               // guarded by mutex_
  bool stopped_ = false;                    // guarded by mutex_
};

}  // namespace orvix_core::camera
