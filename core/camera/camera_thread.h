// The camera's capture thread "camera": opens the camera (V4L2, or the synthetic camera when
// the environment asks for it), picks a mode, converts every frame to I420 and pushes it, with
// a timestamp, into the call's video source and the desktop's optional self view.
//
//   auto capture = start_camera_thread(source, self_view);   // blocks up to 10 s
//   ...                                                       // frames flow
//   capture->reset();                                         // stops, with a watchdog
//
// `start_camera_thread` blocks until the first picture has been pushed (or fails): call it on
// a blocking worker, never on an async one. The thread owns the device; the `CameraCapture`
// returned owns the thread, and dropping it stops the capture: it waits 500 ms, then
// interrupts a stuck read and waits 1.5 s more, then leaves the thread to end by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/camera/camera_device.h"
#include "core/video/video_sink.h"

namespace brenthal {
class I420Buffer;
}

namespace livekit {
class VideoSource;
}

namespace orvix_core::camera {

struct CameraThreadDeps {
  // Opens the camera; empty: the synthetic camera when ORVIX_FAKE_CAMERA or
  // YANTCALL_FAKE_CAMERA is set, else the first V4L2 camera.
  CameraOpener open;
  std::chrono::milliseconds first_picture_limit{10'000};
  std::chrono::milliseconds stop_grace{500};     // before a stuck read is interrupted
  std::chrono::milliseconds stuck_grace{1'500};  // after it, before the thread is left alone
};

// Lets one of several captures feeding the same video source push its frames: a camera moving
// to another starts the new capture beside the old one, and hands the gate over once the new
// one has its first picture, so the source is never fed by two cameras at once.
struct FrameGate {
  std::mutex mutex;
  std::uint64_t holder = 0;  // guarded by mutex: the ticket of the capture that pushes
};

// Where a capture's frames go: the call's video source and the self view, through the gate
// when there is one, timestamped from `started` (one clock for every camera of a source, so
// that its timestamps keep rising across a move).
struct CameraTarget {
  std::shared_ptr<livekit::VideoSource> video_source;  // may be null (a preview alone)
  video::SharedVideoSink self_view;                    // may be null
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::shared_ptr<FrameGate> gate;  // null: every frame passes
  std::uint64_t ticket = 0;
};

// What the thread reads and writes: the target and the count of pushed frames.
struct CameraSink {
  video::SharedVideoSink self_view;  // may be null
  std::shared_ptr<livekit::VideoSource> video_source;
  std::chrono::steady_clock::time_point started;
  std::uint64_t pushed = 0;
  std::shared_ptr<FrameGate> gate;
  std::uint64_t ticket = 0;
};

class CameraCapture {
 public:
  struct Shared;
  CameraCapture(std::shared_ptr<Shared> shared, std::thread thread, CameraThreadDeps deps);
  // Stops the capture (as stop()).
  ~CameraCapture();
  CameraCapture(const CameraCapture&) = delete;
  CameraCapture& operator=(const CameraCapture&) = delete;

  // Raises the stop flag and waits for the thread within the limits above. Blocks for up to
  // about 2 s; stopping twice is harmless.
  void stop();

 private:
  bool wait_finished(std::chrono::milliseconds limit) const;

  const std::shared_ptr<Shared> shared_;
  std::thread thread_;
  const CameraThreadDeps deps_;
};

// The platform's camera at `chosen`: the synthetic camera when the environment asks for it,
// else the V4L2 camera there (or the first one).
[[nodiscard]] std::expected<std::unique_ptr<CameraDevice>, std::string> open_chosen_camera(
    const std::optional<std::string>& chosen);

// Starts the thread and waits for its first picture. Errors: "camera thread: <why>" when no
// thread can be made, the device's own error (a short sentence), "the camera sent no picture
// in 10s", "the camera thread ended".
[[nodiscard]] std::expected<std::unique_ptr<CameraCapture>, std::string> start_camera_thread(
    std::shared_ptr<livekit::VideoSource> source, video::SharedVideoSink self_view,
    CameraThreadDeps deps = {});
// The same, for any target. A capture whose ticket does not hold the target's gate reads and
// converts its frames (its first picture still ends the wait) but pushes none of them.
[[nodiscard]] std::expected<std::unique_ptr<CameraCapture>, std::string> start_camera_thread(
    CameraTarget target, CameraThreadDeps deps = {});

// Hands one converted picture on, when the sink's gate lets it: into the video source (counted
// as captured) and then to the self view, timestamped by the time since the capture started
// (the wall clock when that is 0). Camera thread only.
void push_camera_frame(CameraSink& sink, const brenthal::I420Buffer& buffer);

}  // namespace orvix_core::camera
