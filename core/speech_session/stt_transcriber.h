// The call engine's speech sessions over this computer's speech layer: the opener the desktop
// (and the engine's own tests) give the engine as `EngineDeps::open_transcriber`.
//
//   deps.open_transcriber = stt_transcriber_opener(speech::make_local_engine());
//
// A library of its own beside the engine, so that the engine itself does not link the speech
// layer. Any thread; each opened transcriber is used from one thread at a time.
#pragma once

#include <memory>

#include "core/call/speech_transcriber.h"
#include "platform/speech/engine.h"

namespace orvix_core::speech_session {

// Opens an `orvix_stt` session on `engine` for each request; its lines go to the given sink.
[[nodiscard]] call::OpenSpeechTranscriber stt_transcriber_opener(
    std::shared_ptr<speech::Engine> engine);

}  // namespace orvix_core::speech_session
