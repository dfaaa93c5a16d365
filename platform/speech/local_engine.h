// The speech engine of this computer: reads a GGUF model file and picks the backend from its
// "general.architecture" key ("silero-vad" for voice activity, "pocketsphinx" for recognition).
// Files of other architectures (Parakeet, Qwen3-ASR and the like) fail to load with the status
// "model architecture not supported on this computer". Stateless; any thread.
#pragma once

#include <memory>

#include "platform/speech/engine.h"

namespace speech {

[[nodiscard]] std::unique_ptr<Engine> make_local_engine();

}  // namespace speech
