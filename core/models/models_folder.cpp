/*
 * Finds the models folder from the environment, builds a model's final and partial paths in it,
 * and judges a file complete by its size alone. The lookup runs from the program's own settings to
 * the general ones, and the first usable one wins.
 */
#include "core/models/models_folder.h"

#include <sys/stat.h>

namespace orvix_core::models {

std::expected<std::filesystem::path, ModelError> models_dir(const store::EnvLookup& env) {
  if (auto dir = store::env_with_legacy(env, "ORVIX_MODELS_DIR", "YANTCALL_MODELS_DIR")) {
    return std::filesystem::path(*dir);
  }
  if (auto data = store::data_dir_override(env)) return *data / "Models";
  // An empty or relative value falls through to HOME; the empty test must come before front().
  if (auto data = env("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/') {
    return std::filesystem::path(*data) / "Orvix" / "models";
  }
  if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / ".local" / "share" / "Orvix" / "models";
  }
  return std::unexpected(ModelError{
      ModelError::Kind::Setup, "no folder for speech models: set HOME or ORVIX_MODELS_DIR", {}});
}

std::filesystem::path final_path(const SpeechModel& model, const std::filesystem::path& dir) {
  if (!model.installed.empty()) return model.installed;
  return dir / model.file;
}

std::filesystem::path partial_path(const SpeechModel& model, const std::filesystem::path& dir) {
  // The suffix follows the whole name, so "a.gguf" becomes "a.gguf.part".
  return dir / (model.file + ".part");
}

bool model_file_present(const SpeechModel& model, const std::filesystem::path& dir) {
  struct stat info {};
  if (::stat(final_path(model, dir).c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == model.size;
}

}  // namespace orvix_core::models
