// Where tests find the engine's real model files: the voice-activity model that the build
// converts (see tools/make-silero-vad-model) and a recogniser wrapper for Debian's English
// pocketsphinx model. For tests and benchmarks only; any thread.
#pragma once

#include "platform/speech/engine.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace speech::testing {

// The converted Silero model in the build folder, or none when the build could not make it.
[[nodiscard]] std::optional<std::filesystem::path> built_vad_model();

// That model loaded by the local engine for the CPU, or a sentence saying why it is not there.
[[nodiscard]] std::expected<std::shared_ptr<Model>, std::string> load_built_vad_model();

// The English recogniser wrapper that the build writes beside it for the development server, or
// none when Debian's model is not installed.
[[nodiscard]] std::optional<std::filesystem::path> built_english_model();

// Writes a recogniser wrapper for Debian's English model into `folder` and returns its path;
// none when the model is not installed.
[[nodiscard]] std::optional<std::filesystem::path> english_recogniser_model(
    const std::filesystem::path& folder);

}  // namespace speech::testing
