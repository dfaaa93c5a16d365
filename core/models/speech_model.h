#pragma once

// The catalogue of downloadable speech models: two speech-recognition models the user
// chooses between and the voice-activity model that every speech session loads beside them.
//
// Records are immutable and live as long as their catalogue; a model is handed around by
// reference and identified by its id. `builtin_catalogue()` is the program's own; tests and
// local runs can build a `Catalogue` of their own (files served on loopback, say) and pass it
// wherever the built-in one would go.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_core::models {

struct SpeechModel {
  std::string id;                      // stable; kept in the transcription settings
  std::string name;                    // shown to the user
  std::string maker;                   // shown to the user
  std::string licence;                 // licence identifier
  std::string note;                    // one-line description
  std::vector<std::string> languages;  // lowercase codes; empty for the voice-activity model
  std::string file;                    // file name inside the models folder
  std::string url;                     // where the file is downloaded from
  std::string sha256;                  // digest of the complete file, 64 lowercase hex characters
  std::uint64_t size = 0;              // exact length of the complete file in bytes
};

struct Catalogue {
  // The speech models in preference order: the first is the default and wins every language
  // it knows over the later ones.
  std::vector<SpeechModel> speech;
  SpeechModel voice_activity;
};

// The program's catalogue: Parakeet v3, Qwen3-ASR and Silero VAD.
[[nodiscard]] const Catalogue& builtin_catalogue();

// The speech model for a spoken language (none: detect automatically). Exact comparison of
// codes; a code no model knows gets the default model. `catalogue.speech` is not empty.
[[nodiscard]] const SpeechModel& recommended_model(const Catalogue& catalogue,
                                                   const std::optional<std::string>& language);

// The speech model with exactly this id; never the voice-activity model.
[[nodiscard]] const SpeechModel* model_by_id(const Catalogue& catalogue, std::string_view id);

}  // namespace orvix_core::models
