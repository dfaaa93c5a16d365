// The recording transcription's speech over this computer's speech layer: the opener the
// desktop gives `spawn_recording_transcription`.
//
//   auto job = spawn_recording_transcription(request, recorded_speech_opener(engine));
//
// A recording is heard as fast as the models run, not in real time: each voice's sound goes
// through the same voice-activity model and segmenter as a live call, but on the calling
// thread, with times taken from the position in the sound; only final utterances are run
// through the speech model. Used by one thread at a time.
#pragma once

#include <memory>

#include "core/recorded/recording_transcription.h"
#include "platform/speech/engine.h"

namespace orvix_core::speech_session {

[[nodiscard]] recorded::OpenRecordedSpeech recorded_speech_opener(
    std::shared_ptr<speech::Engine> engine);

}  // namespace orvix_core::speech_session
