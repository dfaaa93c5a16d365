/*
 * Works out, through a chain of early returns, what stands between a past call and its summary.
 * The summarizer and its key are checked first, then the call's own content, and the speech model
 * last, so a call without a usable summarizer reports that even when its transcript is already
 * there. Nothing is cached here: each call reads the settings, key states and models afresh.
 */
#include "apps/desktop/src/state/summaries/summary_readiness.h"

#include "apps/desktop/src/state/models/model_catalogue.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::summaries {
namespace {

using Kind = SummaryReadiness::Kind;

// An empty text counts as blank too, since the search finds nothing in it either.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

SummaryReadiness summary_readiness(Summaries& summaries, const orvix_core::store::HistoryItem& call,
                                   kit::Context<Summaries>& cx) {
  kit::App& app = cx.app();
  const shell::Shell& shell = app.read(shell::global_shell(app));
  const auto& settings = shell.store.summaries;

  const auto id = summarizer_in_use(settings);
  if (!id) return {.kind = Kind::NoSummarizer};
  const auto found = find_summarizer_model(settings.providers, *id);
  if (!found || blank(found->model) || found->base_url.empty()) return {.kind = Kind::NoSummarizer};
  // A custom server may need no key; every other provider does.
  if (found->provider->id != "custom") {
    // Must come before the lookup in key_states: this ask is what starts the read, and an entry
    // still missing afterwards means that the read is not in yet.
    const KeyState key = provider_key_state(summaries, found->provider->id, cx);
    if (!summaries.key_states.contains(std::string(found->provider->id))) {
      return {.kind = Kind::KeyUnknown};
    }
    if (key.kind == KeyState::Kind::NoKey) return {.kind = Kind::NoSummarizer};
  }

  // An existing transcript needs no speech model, so such a call is ready even with no recordings.
  if (!call.transcript.empty()) return {.kind = Kind::Ready};
  if (call.recordings.empty()) return {.kind = Kind::NothingToSummarize};

  const auto models = models::existing_models_entity(app);
  const orvix_core::models::Catalogue& catalogue =
      models ? *app.read(*models).deps->catalogue : models::model_catalogue();
  const auto& transcription = shell.store.transcription;
  const orvix_core::models::SpeechModel* speech =
      transcription.model ? orvix_core::models::model_by_id(catalogue, *transcription.model)
                          : nullptr;
  // Also reached when the stored model id is not in the catalogue, not just when no model is
  // chosen.
  if (speech == nullptr) {
    speech = &orvix_core::models::recommended_model(catalogue, transcription.language);
  }
  // Without a Models entity there is no state to ask for, so the result is NeedsSpeechModel.
  if (models &&
      models::model_state(app.read(*models), *speech).kind == models::ModelState::Kind::Ready) {
    return {.kind = Kind::Ready};
  }
  return {.kind = Kind::NeedsSpeechModel, .speech_model = *speech};
}

}  // namespace orvix_desktop::summaries
