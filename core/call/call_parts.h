// The running parts of a call that leaving takes out of the engine state whole and finishes:
// the camera, the screen share, the local recording and the local transcription. Each is
// built by its own command; the engine only needs these operations to end a call. The camera
// and the recording are declared with their own pieces (core/camera, core/record), which
// build them without the engine.
//
// Ownership: a part is owned by `EngineState` while the call runs and by the leave task after
// the take; every operation is called at most once, from the leave task.
#pragma once

#include <cstdint>
#include <string>

#include "core/camera/running_camera.h"
#include "core/record/running_recording.h"

namespace orvix_core::call {

using camera::RunningCamera;
using record::RunningRecording;

class RunningScreenShare {
 public:
  virtual ~RunningScreenShare() = default;
  // The published screen-share track, to unpublish from the room.
  [[nodiscard]] virtual std::string track_sid() const = 0;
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
