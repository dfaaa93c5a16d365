/*
 * Chooses the speech model to use and words the models' states and credits. The functions work
 * from their arguments and fixed tables alone and keep no state. A row's text builds on the
 * general status text, which in turn takes its figure from `download_percent`.
 */
#include "apps/desktop/src/state/models/model_status.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>

namespace orvix_desktop::models {
namespace {

namespace core_models = orvix_core::models;

// Auto-detect has a null code, so check it before making a string of it. A third field adds the
// English name.
constexpr std::array<SpokenLanguage, 14> kLanguages = {{
    {nullptr, "Auto-detect"},
    {"en", "English"},
    {"ru", "Русский"},
    {"uk", "Українська"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"es", "Español"},
    {"it", "Italiano"},
    {"pt", "Português"},
    {"pl", "Polski"},
    {"nl", "Nederlands"},
    {"zh", "中文", "Chinese"},
    {"ja", "日本語", "Japanese"},
    {"ko", "한국어", "Korean"},
}};

// Megabytes with one decimal, as the credits give sizes ("1.2 MB"); none for an unknown size.
std::string megabytes(std::uint64_t bytes) {
  // The leading comma belongs to the result because `credit` puts it straight after the licence:
  // 1,234,567 bytes give ", 1.2 MB", and an unknown size leaves no stray comma.
  if (bytes == 0) return "";
  return fmt::format(", {:.1f} MB", static_cast<double>(bytes) / 1e6);
}

std::string credit(const core_models::SpeechModel& model) {
  // `size` stands in when `disk_size` is 0.
  return fmt::format("{} by {} ({}{})", model.name, model.maker, model.licence,
                     megabytes(model.disk_size != 0 ? model.disk_size : model.size));
}

}  // namespace

std::span<const SpokenLanguage> spoken_languages() { return kLanguages; }

const core_models::SpeechModel& speech_model_in_use(
    const core_models::Catalogue& catalogue,
    const orvix_core::store::TranscriptionSettings& transcription) {
  // A chosen id that the catalogue does not have falls through to the recommendation for the
  // language, so a stale setting still yields a model.
  if (transcription.model) {
    if (const auto* model = core_models::model_by_id(catalogue, *transcription.model)) {
      return *model;
    }
  }
  return core_models::recommended_model(catalogue, transcription.language);
}

bool offered_for_language(const core_models::SpeechModel& model,
                          const std::optional<std::string>& language) {
  // With no language set, every model is offered.
  return !language || std::ranges::find(model.languages, *language) != model.languages.end();
}

std::uint64_t download_percent(std::uint64_t received, std::uint64_t total) {
  // An unknown total reads as 0% and avoids dividing by zero.
  if (total == 0) return 0;
  // In 128 bits: received * 100 overflows 64 bits for sizes near the limit.
  const unsigned __int128 percent = static_cast<unsigned __int128>(received) * 100 / total;
  // Rounds down, so 999 of 1,000 is 99; more received than the total stays at 100.
  return percent >= 100 ? 100 : static_cast<std::uint64_t>(percent);
}

std::string model_status_text(const models::ModelState& state) {
  using Kind = models::ModelState::Kind;
  switch (state.kind) {
    case Kind::Downloading:
      return fmt::format("Downloading \u00B7 {}%", download_percent(state.received, state.total));
    case Kind::Failed:
      return fmt::format("Download failed: {}", state.failure);
    case Kind::Ready:
      return fmt::format("On {}", kThisComputer);
    case Kind::Missing:
      // Leaves the switch for the shared text below, which also ends the function for a value
      // outside the enum.
      break;
  }
  return "Not downloaded";
}

std::string model_row_status_text(const orvix_core::models::SpeechModel& model,
                                  const models::ModelState& state) {
  // A model with `installed` set has one text for every state but Ready, so even a failed or
  // running download is not reported for it.
  if (model.installed.empty() || state.kind == models::ModelState::Kind::Ready) {
    return model_status_text(state);
  }
  return "Not installed: reinstall orvix-desktop";
}

std::string models_footer_text(const core_models::Catalogue& catalogue) {
  std::string credits;
  for (const core_models::SpeechModel& model : catalogue.speech) {
    if (!credits.empty()) credits += " \u00B7 ";
    credits += credit(model);
  }
  // The voice activity model is credited last; without speech models it stands alone, with no
  // separator before it.
  if (!credits.empty()) credits += " \u00B7 ";
  credits += credit(catalogue.voice_activity);
  return fmt::format("{}. Run on {} with {}.", credits, kThisComputer, kSpeechEngineName);
}

}  // namespace orvix_desktop::models
