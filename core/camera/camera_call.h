// What turning the camera on in a call uses of the engine: its camera fields under the
// engine's state lock, where the outcome goes, its task set, its blocking pool and how it opens
// a camera and which. The engine builds one per command (call/engine_camera.h); a test may build
// its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/camera/camera_choice.h"
#include "core/camera/camera_device.h"
#include "core/camera/running_camera.h"
#include "core/runtime/asio.h"
#include "core/runtime/locked.h"
#include "core/runtime/task_set.h"
#include "core/video/video_sink.h"

namespace livekit {
class Room;
}

namespace orvix_core::camera {

// The call's camera fields, valid while the lock they came with is held.
struct CameraSlot {
  std::optional<std::uint64_t>& start;  // the number of the start in flight
  bool& stop_pending;                   // a camera-off came while a start was in flight
  std::unique_ptr<RunningCamera>& running;
  const video::SharedVideoSink& preview;       // the self view of the last camera-on; may be null
  const std::shared_ptr<livekit::Room>& room;  // null outside a call
  const std::uint64_t& generation;             // of the call; moves on when a call ends
};

using LockedCameraSlot = runtime::Locked<CameraSlot>;

struct CameraCall {
  std::function<LockedCameraSlot()> lock;            // never empty
  std::function<void(bool on)> changed;              // the camera went on or off; never empty
  std::function<void(std::string message)> problem;  // for the person; never empty
  runtime::TaskSet tasks;
  runtime::asio::any_io_executor blocking;
  CameraOpenerFor open_camera;  // empty: the platform's cameras
  std::shared_ptr<const CameraChoice> choice;  // the camera to open; never null
};

}  // namespace orvix_core::camera
