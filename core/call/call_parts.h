// The running parts of a call that leaving takes out of the engine state whole and finishes:
// the camera, the screen share, the local recording and the local transcription. Each is
// built by its own command; the engine only needs these operations to end a call. Each type is
// declared below the engine (core/camera, core/screen, core/record, core/voices), so that the
// pieces that build them need nothing of it.
//
// Ownership: a part is owned by `EngineState` while the call runs and by the leave task after
// the take; every operation is called at most once, from the leave task.
#pragma once

#include "core/camera/running_camera.h"
#include "core/record/running_recording.h"
#include "core/screen/running_screen_share.h"
#include "core/voices/running_transcriber.h"

namespace orvix_core::call {

using camera::RunningCamera;
using record::RunningRecording;
using screen::RunningScreenShare;
using voices::RunningTranscriber;

}  // namespace orvix_core::call
