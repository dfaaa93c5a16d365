// What the speech-model page says about the speech models: the languages it offers, the model
// in use, which models a language allows, the status line of a model and the credits. Pure
// functions of the stored settings, the catalogue and a model's state; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "apps/desktop/src/state/models/models.h"
#include "core/models/speech_model.h"
#include "core/store/settings.h"

namespace orvix_desktop::models {

// One entry of the language list; `code` is null for automatic detection.
struct SpokenLanguage {
  const char* code;
  const char* label;         // in the language itself
  const char* latin = nullptr;  // its English name, for a machine without a font for `label`
};

// Auto-detect first, then the languages in the order the page lists them.
[[nodiscard]] std::span<const SpokenLanguage> spoken_languages();

// How the page names the machine it runs on.
inline constexpr const char* kThisComputer = "this computer";
// The engine that runs the models on this machine, named in the page's footer.
inline constexpr const char* kSpeechEngineName = "PocketSphinx";

// The stored model when the catalogue has it, else the one recommended for the stored language.
[[nodiscard]] const orvix_core::models::SpeechModel& speech_model_in_use(
    const orvix_core::models::Catalogue& catalogue,
    const orvix_core::store::TranscriptionSettings& transcription);

// A model may be chosen when no language is set or when it lists the language (exact codes).
[[nodiscard]] bool offered_for_language(const orvix_core::models::SpeechModel& model,
                                        const std::optional<std::string>& language);

// Whole percent of a download, rounded down; 0 while the total is unknown (0). Never above 100.
[[nodiscard]] std::uint64_t download_percent(std::uint64_t received, std::uint64_t total);

// The status line of a model row: "Downloading · 42%", "Not downloaded",
// "Download failed: {}" or "On this computer".
[[nodiscard]] std::string model_status_text(const models::ModelState& state);

// The status line of a model's row: `model_status_text`, except for a model installed with the
// program that is not there, which is never downloaded: "Not installed: reinstall orvix-desktop".
[[nodiscard]] std::string model_row_status_text(const orvix_core::models::SpeechModel& model,
                                                const models::ModelState& state);

// "{name} by {maker} ({licence}, {size})" for the speech models and the voice-activity model
// (the size in megabytes with one decimal, what it takes on this computer; left out when
// unknown), joined by " · ", followed by where and with what they run.
[[nodiscard]] std::string models_footer_text(const orvix_core::models::Catalogue& catalogue);

}  // namespace orvix_desktop::models
