// A camera running in a call, as the engine keeps it (`EngineState::camera`) and as leaving
// ends it.
//
// Ownership: owned by the engine state while the call runs, then by whoever took it out to
// turn it off (the camera-off command or the leave task); each operation is called at most once.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace orvix_core::camera {

class RunningCamera {
 public:
  virtual ~RunningCamera() = default;
  // Tells the capture thread to stop and waits for it within its own limits. Blocks: runs on
  // the engine runtime's blocking pool.
  virtual void stop_blocking() = 0;
  // The published camera track, to unpublish from the room.
  [[nodiscard]] virtual std::string track_sid() const { return {}; }
  // Moves the capture to the camera chosen now and keeps the published track: true when it
  // moved, false when there was nothing to do, else why the chosen camera cannot be started
  // (the old one still runs). Blocks; the function keeps what it needs alive after the camera
  // has been taken out of the state. Empty: this camera cannot move.
  using Move = std::function<std::expected<bool, std::string>()>;
  [[nodiscard]] virtual Move mover() const { return {}; }
};

}  // namespace orvix_core::camera
