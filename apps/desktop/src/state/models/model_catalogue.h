// The model catalogue of this run: the built-in one, or the one named by
// `ORVIX_MODEL_CATALOGUE` (a JSON file the development server writes, so that local runs
// download models it serves on this machine). Read once; a file that cannot be used is logged
// and the built-in catalogue is used instead. Any thread.
#pragma once

#include "core/models/speech_model.h"
#include "core/store/data_folder.h"

namespace orvix_desktop::models {

inline constexpr const char* kCatalogueVariable = "ORVIX_MODEL_CATALOGUE";

[[nodiscard]] const orvix_core::models::Catalogue& model_catalogue();

// The catalogue the environment asks for (no caching): for tests.
[[nodiscard]] orvix_core::models::Catalogue catalogue_from_env(
    const orvix_core::store::EnvLookup& env);

}  // namespace orvix_desktop::models
