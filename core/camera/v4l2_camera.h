// A V4L2 video capture device (/dev/video*): memory-mapped streaming, waited on with poll.
//
// A read waits for the next buffer at most 2 s (then says "no frame this time") and returns at
// once after `interrupt`, which writes to an eventfd the wait also watches, so a stop never
// hangs on the device. Owned by the capture thread; `interrupt` from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/camera/camera_device.h"
#include "core/camera/v4l2_modes.h"
#include "platform/sequence/run_on.h"

namespace orvix_core::camera {

class V4l2Camera final : public CameraDevice {
 public:
  // Takes an open device descriptor and its card name.
  V4l2Camera(int fd, std::string name);
  ~V4l2Camera() override;
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;

  std::string name() const override { return name_; }
  std::vector<CameraMode> modes() override;
  std::expected<FrameFormat, std::string> start(const CameraMode& mode) override;
  std::expected<std::optional<CapturedFrame>, std::string> read() override;
  void interrupt() override;

 private:
  struct Mapping {
    void* start = nullptr;
    std::size_t length = 0;
  };
  int xioctl(unsigned long request, void* arg, int* error) const;
  void requeue_held();

  const int fd_;
  const int wake_fd_;
  const std::string name_;
  std::vector<V4l2Mode> modes_;
  std::vector<Mapping> buffers_;
  FrameFormat format_{};
  int held_ = -1;  // the buffer handed out by the last read, queued again by the next
  bool streaming_ = false;
  [[no_unique_address]] orvix_sequence::ThreadChecker owner_;  // the capture thread
};

// The first /dev/video* (in number order) that captures video by streaming. Errors: "no
// camera found", or the sentence of describe_v4l2_error for the device that refused.
[[nodiscard]] std::expected<std::unique_ptr<CameraDevice>, std::string> open_first_v4l2_camera();

// The camera at `chosen` (a /dev/video* path) when it is there and captures; else, as
// `open_first_v4l2_camera`, the first one.
[[nodiscard]] std::expected<std::unique_ptr<CameraDevice>, std::string> open_v4l2_camera(
    const std::optional<std::string>& chosen);

// A camera that can be chosen: its node and the name it gives itself (printable).
struct V4l2CameraEntry {
  std::string path;
  std::string name;
  friend bool operator==(const V4l2CameraEntry&, const V4l2CameraEntry&) = default;
};
// Every /dev/video* that captures video by streaming, in number order. Opens each briefly.
[[nodiscard]] std::vector<V4l2CameraEntry> list_v4l2_cameras();

}  // namespace orvix_core::camera
