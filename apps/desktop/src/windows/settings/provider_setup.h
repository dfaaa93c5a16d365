// The language-model providers of the settings window: keys, the "custom" address, connecting
// and disconnecting, the add-model form, model lists, tests, efforts and the summarizer. Each
// operation works on the settings view's provider fields (settings/settings_view.h) and changes
// the stored summary settings through the Shell, which writes them 600 ms after the last change.
//
// Usage (a card's click handler, main thread):
//   app.update_weak(view, [&](Settings& v, kit::Context<Settings>& cx) {
//     save_provider_key(v, *provider_by_id("openai"), cx);
//   });
//
// Keys never reach the store, a log line or a text: they go to the keyring, where a "custom" key
// is kept with the address it was saved for and is only ever sent there. Keyring writes and
// deletes run off the main thread one after another (keyring_queue.h); the provider's key state
// in the Summaries entity follows each once it is done. Listings and tests are tasks of the view
// kept in `tasks`: closing the window cancels them and nothing they found is kept. A click on a
// provider or model set-up that is no longer stored changes nothing but the view's own marks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "core/summarize/catalogue.h"
#include "core/summarize/transport.h"

namespace orvix_desktop::settings {

// Longer than the field's usual limit: provider keys run to a few hundred characters.
inline constexpr std::size_t kKeyMaxChars = 400;

// ---- keys
// Writes the typed key (trimmed; a blank field does nothing). A "custom" key is bound to the
// stored address, after a typed one is applied; without a valid address nothing is written and
// the card says so.
void save_provider_key(Settings& view, const LlmProvider& row, SettingsCx& cx);
// Deletes the key (a failed delete is ignored); the provider keeps its address and models.
void remove_provider_key(Settings& view, const LlmProvider& row, SettingsCx& cx);

// The provider's masked "Paste the API key" field; the first call makes it and has the view
// answer its events (Enter saves, an edit clears the key's error).
[[nodiscard]] kit::Entity<text_input::TextInput> key_input_for(Settings& view,
                                                               const LlmProvider& row,
                                                               SettingsCx& cx);

// ---- providers
// Connects the provider unless it is, and opens its add-model form.
void connect_provider(Settings& view, const LlmProvider& row, SettingsCx& cx);
// Removes the provider with its models and key, and everything the window held about it.
void disconnect_provider(Settings& view, const LlmProvider& row, SettingsCx& cx);

// ---- the add-model form
// The row's suggested models that the provider's listing knows (all of them without one).
[[nodiscard]] std::vector<std::string> offered_models(const Settings& view, const LlmProvider& row);
// Opens the provider's form (closing another one) with the first offered model not set up yet.
void begin_add_model(Settings& view, const LlmProvider& row, SettingsCx& cx);
// Adds the typed model (trimmed; blank does nothing) as a new set-up and closes the form.
void add_model_setup(Settings& view, SettingsCx& cx);
void close_add_model_form(Settings& view, SettingsCx& cx);

// The view's answers to its text fields: a key field, the "custom" address and the model name.
void on_key_input_event(Settings& view, const std::string& provider_id,
                        text_input::TextInputEvent event, SettingsCx& cx);
void on_custom_address_event(Settings& view, text_input::TextInputEvent event, SettingsCx& cx);
void on_model_name_event(Settings& view, text_input::TextInputEvent event, SettingsCx& cx);

}  // namespace orvix_desktop::settings
