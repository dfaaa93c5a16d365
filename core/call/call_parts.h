// The running parts of a call that leaving takes out of the engine state whole and finishes:
// the camera, the screen share, the local recording and the local transcription. Each is
// built by its own command; the engine only needs these operations to end a call.
//
// Ownership: a part is owned by `EngineState` while the call runs and by the leave task after
// the take; every operation is called at most once, from the leave task.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "core/call/engine_event.h"

namespace orvix_core::call {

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

class RunningScreenShare {
 public:
  virtual ~RunningScreenShare() = default;
  // The published screen-share track, to unpublish from the room.
  [[nodiscard]] virtual std::string track_sid() const = 0;
};

class RunningRecording {
 public:
  virtual ~RunningRecording() = default;
  // The file being written.
  [[nodiscard]] virtual std::string path() const = 0;
  // Raises the stop flag; returns at once.
  virtual void raise_stop() = 0;
  // Stops the recording and waits for its thread. Blocks: runs on the blocking pool.
  [[nodiscard]] virtual std::expected<SavedRecording, std::string> stop_blocking() = 0;
};

class RunningTranscriber {
 public:
  virtual ~RunningTranscriber() = default;
  [[nodiscard]] virtual std::uint64_t generation() const = 0;
  // Closes the audio input so that the transcription sees its end; returns at once. Closing
  // twice changes nothing.
  virtual void close_input() = 0;
  // Finishes the speech recognition; its last lines are delivered as usual. Blocks: runs on
  // the blocking pool.
  virtual void finish_blocking() = 0;
};

}  // namespace orvix_core::call
