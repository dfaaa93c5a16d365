/*
 * Edits the settings records in place and offers two ways to commit an edit to the Shell's store.
 * The small functions change only the record they are given and neither save nor notify, so a
 * caller runs them inside `change_settings_now` or `change_summaries_later`. Both apply the edit
 * at once and notify; they differ in whether the save is asked for immediately or after the delay.
 * Model setups are found by id alone, across providers.
 */
#include "apps/desktop/src/state/shell/settings_changes.h"

#include <algorithm>

#include "apps/desktop/src/state/shell/delayed_save.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::shell {
namespace {

namespace store = orvix_core::store;

// The first set-up with this id, searching the providers and their models in order.
store::ModelSetup* find_setup(store::SummarySettings& summaries, std::uint64_t id) {
  for (store::ConnectedProvider& provider : summaries.providers) {
    for (store::ModelSetup& setup : provider.models) {
      if (setup.id == id) return &setup;
    }
  }
  return nullptr;
}

store::ConnectedProvider* find_provider(store::SummarySettings& summaries, std::string_view id) {
  // The pointer goes into the vector, so it must not be kept across adding or removing a provider.
  auto it = std::ranges::find_if(summaries.providers,
                                 [&](const store::ConnectedProvider& p) { return p.id == id; });
  return it == summaries.providers.end() ? nullptr : &*it;
}

}  // namespace

void set_recording_folder(store::RecordingSettings& recording, std::string folder) {
  recording.folder = std::move(folder);
}

// Leaves no value at all, which is distinct from an empty path.
void reset_recording_folder(store::RecordingSettings& recording) { recording.folder.reset(); }

void set_screen_first(store::RecordingSettings& recording, bool screen_first) {
  recording.screen_first = screen_first;
}

void toggle_each_voice(store::RecordingSettings& recording) {
  recording.each_voice = !recording.each_voice;
}

void set_bubble_each(store::CallSettings& call, bool bubble_each) {
  call.bubble_each = bubble_each;
}

void choose_speech_model(store::TranscriptionSettings& transcription, std::string model_id) {
  transcription.model = std::move(model_id);
}

void apply_spoken_language(store::TranscriptionSettings& transcription,
                           std::optional<std::string> language,
                           const orvix_core::models::Catalogue& catalogue) {
  // The language is stored in every case; only the model may be given up for it.
  transcription.language = std::move(language);
  if (!transcription.model || !transcription.language) return;
  const auto* model = orvix_core::models::model_by_id(catalogue, *transcription.model);
  // A model the catalogue does not know cannot be judged, so the choice stays.
  if (model == nullptr) return;
  // For example, choosing "de" with a model listing only "en" clears the model, and the user has
  // to pick another.
  if (std::ranges::find(model->languages, *transcription.language) == model->languages.end()) {
    transcription.model.reset();
  }
}

void toggle_keep_window_closed(store::TranscriptionSettings& transcription) {
  transcription.keep_window_closed = !transcription.keep_window_closed;
}

void toggle_accept_asks(store::TranscriptionSettings& transcription) {
  transcription.accept_asks = !transcription.accept_asks;
}

void connect_provider(store::SummarySettings& summaries, std::string_view id) {
  // Connecting twice keeps the address and setups of the existing entry.
  if (find_provider(summaries, id) != nullptr) return;
  summaries.providers.push_back({.id = std::string(id), .base_url = {}, .models = {}});
}

void disconnect_provider(store::SummarySettings& summaries, std::string_view id) {
  // The provider's address and model setups go with its entry; an unknown id changes nothing.
  std::erase_if(summaries.providers, [&](const store::ConnectedProvider& p) { return p.id == id; });
}

void set_provider_address(store::SummarySettings& summaries, std::string_view id,
                          std::string base_url) {
  if (auto* provider = find_provider(summaries, id)) provider->base_url = std::move(base_url);
}

std::optional<std::uint64_t> insert_model_setup(store::SummarySettings& summaries,
                                                std::string_view provider_id, std::string model,
                                                std::uint64_t proposed_id) {
  // Ids must be unique over all providers, since lookups and the summarizer name a setup without
  // its provider. This finds one more than the highest in use, or 0 when there are none.
  std::uint64_t next = 0;
  for (const store::ConnectedProvider& provider : summaries.providers) {
    for (const store::ModelSetup& setup : provider.models) next = std::max(next, setup.id + 1);
  }
  store::ConnectedProvider* provider = find_provider(summaries, provider_id);
  if (provider == nullptr) return std::nullopt;
  // With ids 3 and 7 in use, `next` is 8: a proposed 5 becomes 8, a proposed 12 stays 12. Callers
  // must use the returned id, not the proposed one.
  const std::uint64_t id = std::max(proposed_id, next);
  provider->models.push_back({.id = id, .model = std::move(model), .effort = std::nullopt});
  return id;
}

void change_setup_model(store::SummarySettings& summaries, std::uint64_t setup_id,
                        std::string model, std::span<const std::string> offered) {
  store::ModelSetup* setup = find_setup(summaries, setup_id);
  if (setup == nullptr) return;
  setup->model = std::move(model);
  // An effort the new model does not offer is dropped; one it shares with the old model survives
  // the change.
  if (setup->effort && std::ranges::find(offered, *setup->effort) == offered.end()) {
    setup->effort.reset();
  }
}

void remove_model_setup(store::SummarySettings& summaries, std::uint64_t setup_id) {
  for (store::ConnectedProvider& provider : summaries.providers) {
    std::erase_if(provider.models, [&](const store::ModelSetup& s) { return s.id == setup_id; });
  }
  // Keeps the summarizer from naming a setup that is gone.
  if (summaries.summarizer == setup_id) summaries.summarizer.reset();
}

void set_model_effort(store::SummarySettings& summaries, std::uint64_t setup_id,
                      std::optional<std::string> effort) {
  if (store::ModelSetup* setup = find_setup(summaries, setup_id)) setup->effort = std::move(effort);
}

void reset_unsupported_efforts(store::SummarySettings& summaries,
                               std::span<const std::uint64_t> setup_ids) {
  // Ids no longer present are skipped by the lookup, so the list may be older than the settings.
  for (std::uint64_t id : setup_ids) set_model_effort(summaries, id, std::nullopt);
}

void choose_summarizer(store::SummarySettings& summaries, std::uint64_t setup_id) {
  summaries.summarizer = setup_id;
}

void set_summary_instructions(store::SummarySettings& summaries, std::string instructions) {
  summaries.instructions = std::move(instructions);
}

void change_settings_now(kit::App& app, const std::function<void(store::Store&)>& edit) {
  // The update runs before this function returns, so capturing `edit` by reference is enough.
  app.update(global_shell(app), [&](Shell& shell, kit::Context<Shell>& cx) {
    edit(shell.store);
    save_store(shell);
    cx.notify();
  });
}

void change_summaries_later(kit::App& app,
                            const std::function<void(store::SummarySettings&)>& edit) {
  app.update(global_shell(app), [&](Shell& shell, kit::Context<Shell>& cx) {
    edit(shell.store.summaries);
    // Each call restarts the wait: edits at 0, 200 and 500 ms give one save at about 1100 ms. The
    // store in memory is already changed, so readers need not wait for it.
    spawn_shell_task(shell, cx);
    cx.notify();
  });
}

}  // namespace orvix_desktop::shell
