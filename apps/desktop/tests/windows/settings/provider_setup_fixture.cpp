/*
 * Drives the settings window against an in-memory keyring, recorded provider requests and a
 * settable clock. The constructor puts these in place before a window exists; a test then fills
 * the store with connect(), draws the window with open(), and acts through with_view(), type() or
 * send(). Model lists and probes stay pending until answer_listing() or answer_probe() replies.
 * These steps finish with settle(), so follow-up work runs before the test checks results.
 */
#include "apps/desktop/tests/windows/settings/provider_setup_fixture.h"

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/state/summaries/summaries.h"
#include "core/summarize/transport.h"

namespace orvix_desktop::settings::testing {

ProviderSetupFixture::ProviderSetupFixture() {
  summaries::install_summaries_entity(
      app, {.credentials = keys, .summarize = {}, .now = [] { return std::uint64_t{0}; }});
  auto& deps = app.global<settings::SettingsDeps>();
  deps.list_models = listings.fn(executor);
  deps.probe_model = probes.fn(executor);
  // Reads the member at each call, so a test can move the clock between two added models.
  deps.now_ms = [this] { return now_ms; };
}

void ProviderSetupFixture::connect(std::vector<orvix_core::store::ConnectedProvider> providers,
                                   std::optional<std::uint64_t> summarizer) {
  edit_store([&](orvix_core::store::Store& s) {
    s.summaries.providers = std::move(providers);
    s.summaries.summarizer = summarizer;
  });
}

void ProviderSetupFixture::open() {
  settings::build_settings_window(app, shell::SettingsTab::Summaries);
  settle();
  ASSERT_NE(window(), nullptr);
  // The first drawing asks the keyring for the key states; the next one lists the providers
  // that have a key.
  (void)texts();
  settle();
  (void)texts();
  settle();
}

void ProviderSetupFixture::with_view(const std::function<void(Settings&, SettingsCx&)>& fn) {
  ASSERT_NE(window(), nullptr);
  (void)app.update_window(kit::WindowHandle<Settings>(window()->id()),
                          [&](Settings& v, kit::Window&, SettingsCx& cx) { fn(v, cx); });
  settle();
}

const LlmProvider& ProviderSetupFixture::row(std::string_view id) {
  return *orvix_core::summarize::provider_by_id(id);
}

kit::Entity<text_input::TextInput> ProviderSetupFixture::key_field(std::string_view provider_id) {
  std::optional<kit::Entity<text_input::TextInput>> field;
  with_view([&](Settings& v, SettingsCx& cx) { field = key_input_for(v, row(provider_id), cx); });
  return *field;
}

void ProviderSetupFixture::type(const kit::Entity<text_input::TextInput>& field,
                                std::string_view text) {
  app.update(field, [&](text_input::TextInput& t, kit::Context<text_input::TextInput>& cx) {
    // With no range given, the text replaces the selection; selecting everything first makes
    // "sk-custom2" replace "sk-custom" instead of joining it.
    t.select_all(cx);
    t.replace_text_in_range(std::nullopt, text, cx);
  });
  settle();
}

void ProviderSetupFixture::send(const kit::Entity<text_input::TextInput>& field,
                                text_input::TextInputEvent event) {
  app.update(field, [&](text_input::TextInput&, kit::Context<text_input::TextInput>& cx) {
    cx.emit(event);
  });
  settle();
}

// `i` counts requests in the order they were made, dropped ones included: after a second request
// cancels the first, the live one is still index 1.
void ProviderSetupFixture::answer_listing(std::size_t i, Listed result) {
  (void)listings.requests.at(i).answer->send(std::move(result));
  settle();
}

void ProviderSetupFixture::answer_probe(std::size_t i, Probed result) {
  (void)probes.requests.at(i).answer->send(std::move(result));
  settle();
}

summaries::KeyState ProviderSetupFixture::key_state(const std::string& provider_id) {
  const auto& states = app.read(summaries::summaries_entity(app)).key_states;
  const auto it = states.find(provider_id);
  return it == states.end() ? summaries::KeyState{} : it->second;
}

std::optional<std::string> ProviderSetupFixture::stored_key(std::string_view provider_id) {
  const LlmProvider& r = row(provider_id);
  std::string address;
  if (provider_id != "custom") {
    address = orvix_core::summarize::parse_api_address(r.default_base_url).value_or("");
  }
  return keys->bytes(credentials::llm_credential_target(provider_id, address));
}

}  // namespace orvix_desktop::settings::testing
