#pragma once

// Where speech models live and whether a model's file is complete there.
//
// The models folder: `ORVIX_MODELS_DIR`, else `YANTCALL_MODELS_DIR` (each the folder itself,
// taken verbatim), else "Models" under `ORVIX_DATA_DIR` or `YANTCALL_DATA_DIR`, else
// "Orvix/models" under `$XDG_DATA_HOME` (when absolute) or `$HOME/.local/share`. With none of
// these there is no folder: models are never put in a shared temporary folder, where another
// user could plant a file under a model's name. Reads the environment only; creates nothing.

#include <expected>
#include <filesystem>

#include "core/models/model_error.h"
#include "core/models/speech_model.h"
#include "core/store/data_folder.h"

namespace orvix_core::models {

[[nodiscard]] std::expected<std::filesystem::path, ModelError> models_dir(
    const store::EnvLookup& env = store::process_env);

// The model's file under its final name (an installed model's own file, wherever `dir` is), and
// its download in progress ("<file>.part").
[[nodiscard]] std::filesystem::path final_path(const SpeechModel& model,
                                               const std::filesystem::path& dir);
[[nodiscard]] std::filesystem::path partial_path(const SpeechModel& model,
                                                 const std::filesystem::path& dir);

// True when the model's file under its final name (links followed) has exactly the catalogue
// size. The digest was checked before the file got that name. Every file-system error is false.
[[nodiscard]] bool model_file_present(const SpeechModel& model, const std::filesystem::path& dir);

}  // namespace orvix_core::models
