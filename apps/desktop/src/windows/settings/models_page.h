// The speech-model page: the Transcription tab of the settings window. The language spoken in
// calls, the choice between the speech models with their downloads, the voice trial and the two
// transcript switches.
//
// Usage (inside the settings view's render, main thread):
//   page.child(settings::render_models_page(view, cx));
//
// The page keeps nothing of its own: it is built at every drawing from the store's
// transcription settings, the Models entity and the view's trial fields. Its clicks change the
// store (saved at once), the Models entity (downloads) or the view (the trial); the view
// observes the Shell and the Models entity, so each change draws the window again.
#pragma once

#include <optional>
#include <string>

#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "core/store/settings.h"
#include "platform/kit/elements/element.h"

namespace kit {
class App;
}

namespace orvix_desktop::settings {

[[nodiscard]] kit::Element render_models_page(settings::Settings& view,
                                              kit::Context<settings::Settings>& cx);

// One chip of the language list (`code` null: "Auto-detect"), light when it is the stored one.
[[nodiscard]] kit::Element language_chip(const std::optional<std::string>& stored, const char* code,
                                         std::string label);

// A language chip's click: the language is stored (also when it is stored already); a chosen
// model that does not know it is given up for the one recommended. Saved at once.
void set_transcript_language(kit::App& app, std::optional<std::string> language);
// A model row's click. Saved at once.
void choose_speech_model(kit::App& app, std::string model_id);

// One speech model's row: mark, name, maker, note, status and its download button.
[[nodiscard]] kit::Element model_row(const orvix_core::models::SpeechModel& model,
                                     const models::ModelState& state, bool chosen, bool offered,
                                     kit::Entity<models::Models> models);

// "Try it with your voice": the start or stop button and the box of what was heard.
[[nodiscard]] kit::Element voice_trial_section(const settings::Settings& view,
                                               const orvix_core::models::SpeechModel& chosen,
                                               const models::ModelState& chosen_state,
                                               kit::WeakEntity<settings::Settings> weak);

}  // namespace orvix_desktop::settings
