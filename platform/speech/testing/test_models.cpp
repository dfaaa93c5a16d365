/*
 * Finds model files in the folder set by the build, or writes a wrapper for an installed model,
 * and tells the caller by an empty optional or a message when there is none.
 */
#include "platform/speech/testing/test_models.h"

#include "platform/speech/local_engine.h"
#include "platform/speech/pocketsphinx_model.h"

namespace speech::testing {

std::optional<std::filesystem::path> built_vad_model() {
  std::filesystem::path path = ORVIX_SPEECH_MODELS_DIR "/silero-vad-v6.2-F32.gguf";
  std::error_code error;
  // With the error code passed in, a path that cannot be examined gives false instead of an
  // exception.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

std::expected<std::shared_ptr<Model>, std::string> load_built_vad_model() {
  auto path = built_vad_model();
  if (!path) return std::unexpected("the Silero model was not converted at build time");
  // The engine pointer lasts only for this statement; the caller gets just the model.
  auto model = make_local_engine()->load_model(*path, Device::CpuOnly);
  if (!model) return std::unexpected(model.error().message());
  return *model;
}

std::optional<std::filesystem::path> built_english_model() {
  std::filesystem::path path = ORVIX_SPEECH_MODELS_DIR "/pocketsphinx-en-us.gguf";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> english_recogniser_model(const std::filesystem::path& folder) {
  const auto paths = debian_english_pocketsphinx();
  std::error_code error;
  if (!std::filesystem::is_directory(paths.acoustic_model, error)) return std::nullopt;
  // The outcome is not looked at here; whether a path is returned depends on the write below.
  std::filesystem::create_directories(folder, error);
  auto path = folder / "pocketsphinx-en-us.gguf";
  if (!write_pocketsphinx_model(path, paths)) return std::nullopt;
  return path;
}

}  // namespace speech::testing
