/*
 * Carries out what the provider cards ask for, across three places: the stored summaries
 * (shell::change_summaries_later), the keyring (queue_keyring_change) and the window's own fields
 * in Settings. Events of the text fields arrive in the on_*_event functions, where Enter leads to
 * saving a key, applying the address or adding a model. Keyring work has two halves: a job that
 * uses only values captured beforehand, then a callback that gets the App back and updates the
 * entities. Whatever was listed or tested with an old key is dropped whenever the key changes, so
 * the order of forgetting and changing matters in several functions.
 */
#include "apps/desktop/src/windows/settings/provider_setup.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/credentials/keyring_queue.h"
#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/windows/settings/provider_models.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::settings {
namespace {

namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;
using credentials::KeyringOutcome;
using credentials::queue_keyring_change;
using text_input::TextInput;
using text_input::TextInputEvent;

constexpr const char* kCustom = "custom";

// A system clock set before 1970 gives a negative count; it becomes 0 here, because the cast alone
// would turn it into a huge unsigned time.
std::uint64_t unix_now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Returns a reference into the shell's state, so read it at once and do not hold it across a
// change of the settings.
const store::SummarySettings& stored_summaries(const Settings& view, kit::App& app) {
  return app.read(view.shell).store.summaries;
}

std::string field_text(kit::App& app, const kit::Entity<TextInput>& field) {
  return std::string(orvix_core::text::trim_white_space(app.read(field).text()));
}

void set_field_text(kit::App& app, const kit::Entity<TextInput>& field, std::string text) {
  app.update(field,
             [&](TextInput& t, kit::Context<TextInput>& c) { t.set_text(std::move(text), c); });
}

// Shared ownership lets a queued job keep the store in use after the window is gone. The pointer
// can be null, which both jobs below test for.
std::shared_ptr<orvix_linux::credentials::CredentialStore> keyring(const Settings& view,
                                                                   kit::App& app) {
  return app.read(view.summaries).deps->credentials;
}

// Where the provider's key is kept: the same target the key's readers use (summaries.cpp,
// summarizer_connection.cpp): "custom" under one target whatever its address, the others under
// the origin of their own address.
std::string key_target(const LlmProvider& row) {
  if (row.id == kCustom) return credentials::llm_credential_target(row.id, "");
  // An address that does not parse is used as it stands, so the provider still gets a target of
  // its own.
  const auto origin = summarize::parse_api_address(row.default_base_url);
  return credentials::llm_credential_target(row.id,
                                            origin ? *origin : std::string(row.default_base_url));
}

// Deletes the provider's key off the main thread; its key state becomes NoKey once it ran,
// whether the delete worked or not (a key that was never stored cannot be deleted).
void delete_key(const Settings& view, const LlmProvider& row, kit::App& app) {
  // The store and the target are worked out now and captured by value, since the job is given
  // neither the view nor the app.
  queue_keyring_change(
      app,
      [store = keyring(view, app), target = key_target(row)]() -> KeyringOutcome {
        if (store) (void)credentials::delete_credential(*store, target);
        return {};
      },
      [summaries = view.summaries, id = std::string(row.id)](kit::App& a, KeyringOutcome) {
        // This goes through the Summaries entity and not the window, so the key state is updated
        // even if the window was closed before the delete ran.
        a.update(summaries, [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& c) {
          summaries::set_key_state(s, id, summaries::KeyState{}, c);
        });
      });
}

// The end of a key save, on the main thread: the field is emptied and what the window knew of
// the provider without the key is forgotten, or the keyring's refusal is shown.
void key_saved(kit::App& app, kit::WeakEntity<Settings> weak,
               kit::Entity<summaries::Summaries> summaries, const std::string& id,
               summaries::KeyState state, KeyringOutcome outcome) {
  // A refusal leaves the typed key in its field and the key state as it was, so the user can press
  // save again.
  if (!outcome) {
    (void)app.update_weak(weak, [&](Settings& v, SettingsCx& c) {
      v.key_error = {id, "Couldn't save the key: " + outcome.error().message};
      c.notify();
    });
    return;
  }
  (void)app.update_weak(weak, [&](Settings& v, SettingsCx& c) {
    if (auto it = v.key_inputs.find(id); it != v.key_inputs.end()) {
      app.update(it->second,
                 [](TextInput& t, kit::Context<TextInput>& tc) { t.clear_text_input(tc); });
    }
    v.key_error.reset();
  });
  // Stands outside the update_weak calls so that the new key state is recorded even when the
  // window has closed meanwhile. An open window then drops its listing and tests, after the state
  // is set.
  app.update(summaries, [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& c) {
    summaries::set_key_state(s, id, std::move(state), c);
  });
  (void)app.update_weak(weak, [&](Settings& v, SettingsCx& c) {
    forget_provider_listing(v, id);
    reset_model_tests(v, id, c.app());
    c.notify();
  });
}

}  // namespace

void save_provider_key(Settings& view, const LlmProvider& row, SettingsCx& cx) {
  kit::App& app = cx.app();
  const std::string id(row.id);
  const auto field = view.key_inputs.find(id);
  // The field exists only once key_input_for has made it; before that there is nothing to save.
  if (field == view.key_inputs.end()) return;
  std::string key = field_text(app, field->second);
  if (key.empty()) return;
  // A provider with a fixed address is marked Stored with no address; only "custom" becomes
  // StoredFor with the origin its key belongs to.
  summaries::KeyState state{.kind = summaries::KeyState::Kind::Stored, .address = {}};
  if (id == kCustom) {
    // Has to come before the stored provider is read, or the key would be bound to the previous
    // address instead of the one just typed.
    apply_custom_address(view, cx);
    const auto* custom = stored_provider(stored_summaries(view, app), kCustom);
    auto origin = summarize::parse_api_address(custom ? custom->base_url : std::string());
    if (!origin) {
      view.key_error = {id, "Put in the address first: the key goes only there."};
      cx.notify();
      return;
    }
    state = summaries::KeyState{.kind = summaries::KeyState::Kind::StoredFor,
                                .address = std::move(*origin)};
  }
  // The value to write is composed while the captures are made, from state.address: the origin for
  // "custom", empty for the others. The same state is handed to key_saved, so the key and its
  // recorded address agree.
  queue_keyring_change(
      app,
      [store = keyring(view, app), target = key_target(row),
       value = credentials::provider_key_value(id, state.address, key)]() -> KeyringOutcome {
        // A missing store is reported as an error, unlike in delete_key, so that key_saved shows a
        // message and does not mark the key as stored.
        if (!store) {
          return std::unexpected(credentials::CredentialError{
              credentials::CredentialError::Kind::Unavailable, "there is no keyring to keep it in"});
        }
        return credentials::write_credential(*store, target, value);
      },
      [weak = cx.weak_entity(), summaries = view.summaries, id, state](kit::App& a,
                                                                       KeyringOutcome outcome) {
        key_saved(a, weak, summaries, id, state, std::move(outcome));
      });
}

void remove_provider_key(Settings& view, const LlmProvider& row, SettingsCx& cx) {
  // The delete is only queued here. The listing and tests disappear at once, while the key state
  // follows when the delete has run.
  delete_key(view, row, cx.app());
  forget_provider_listing(view, row.id);
  reset_model_tests(view, row.id, cx.app());
  cx.notify();
}

void connect_provider(Settings& view, const LlmProvider& row, SettingsCx& cx) {
  // The lambda borrows row by reference, so it has to run within this call; only the writing of
  // the settings comes later.
  shell::change_summaries_later(cx.app(), [&](store::SummarySettings& s) {
    ::orvix_desktop::shell::connect_provider(s, row.id);
  });
  begin_add_model(view, row, cx);
}

void disconnect_provider(Settings& view, const LlmProvider& row, SettingsCx& cx) {
  kit::App& app = cx.app();
  const std::string id(row.id);
  // Must precede the disconnect: the tests are found through the set-ups stored under the
  // provider, and those are gone afterwards.
  reset_model_tests(view, id, app);
  shell::change_summaries_later(
      app, [&](store::SummarySettings& s) { ::orvix_desktop::shell::disconnect_provider(s, id); });
  delete_key(view, row, app);
  // The window has a single add-model form, so it is closed only if it is open for this provider.
  if (view.adding_model_for == id) view.adding_model_for.reset();
  forget_provider_listing(view, id);
  view.full_list_open.erase(id);
  // The field is emptied but stays in key_inputs with its subscription, so key_input_for returns
  // the same one after a reconnect.
  if (auto it = view.key_inputs.find(id); it != view.key_inputs.end()) {
    app.update(it->second, [](TextInput& t, kit::Context<TextInput>& c) { t.clear_text_input(c); });
  }
  if (id == kCustom) set_field_text(app, view.custom_address_input, "");
  view.key_error.reset();
  cx.notify();
}

std::vector<std::string> offered_models(const Settings& view, const LlmProvider& row) {
  std::vector<std::string> offered;
  const auto listed = listed_models_for(view, row.id);
  // The order of the suggestions is kept, not that of the listing: suggestions A, B, C against a
  // listing of C, A give A, C.
  for (std::string_view model : row.suggested_models) {
    if (!listed || summarize::find_listed_model(*listed, model) != nullptr) {
      offered.emplace_back(model);
    }
  }
  return offered;
}

void begin_add_model(Settings& view, const LlmProvider& row, SettingsCx& cx) {
  kit::App& app = cx.app();
  std::vector<std::string> taken;
  if (const auto* provider = stored_provider(stored_summaries(view, app), row.id)) {
    for (const auto& setup : provider->models) taken.push_back(setup.model);
  }
  std::string prefill;
  // Takes the first offer not in use: with A and B offered and A set up, the field starts with B.
  // If all are taken, or none is offered, it starts empty and the user types a name.
  for (std::string& model : offered_models(view, row)) {
    if (std::ranges::find(taken, model) == taken.end()) {
      prefill = std::move(model);
      break;
    }
  }
  view.adding_model_for = std::string(row.id);
  set_field_text(app, view.model_name_input, std::move(prefill));
  cx.notify();
}

void add_model_setup(Settings& view, SettingsCx& cx) {
  if (!view.adding_model_for) return;
  kit::App& app = cx.app();
  std::string model = field_text(app, view.model_name_input);
  if (model.empty()) return;
  auto& deps = settings::settings_deps(app);
  const std::uint64_t now = deps.now_ms ? deps.now_ms() : unix_now_ms();
  const std::string provider = *view.adding_model_for;
  // The result of the insert is ignored, so the form closes whether or not a set-up was added. The
  // model text is moved away here and must not be used below.
  shell::change_summaries_later(app, [&](store::SummarySettings& s) {
    (void)shell::insert_model_setup(s, provider, std::move(model), now);
  });
  view.adding_model_for.reset();
  cx.notify();
}

void close_add_model_form(Settings& view, SettingsCx& cx) {
  view.adding_model_for.reset();
  cx.notify();
}

void on_key_input_event(Settings& view, const std::string& provider_id, TextInputEvent event,
                        SettingsCx& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      // There is one key_error for the whole window, so an edit in one provider's field also
      // clears an error shown for another.
      view.key_error.reset();
      cx.notify();
      return;
    case TextInputEvent::Submit:
      // The subscription keeps only the id, so the row is looked up again; an unknown id does
      // nothing.
      if (const auto* row = summarize::provider_by_id(provider_id)) {
        save_provider_key(view, *row, cx);
      }
      return;
    case TextInputEvent::Cancel:
      return;
  }
}

void on_custom_address_event(Settings& view, TextInputEvent event, SettingsCx& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      // Typing only redraws. The address is stored on Enter, or when a "custom" key is saved.
      cx.notify();
      return;
    case TextInputEvent::Submit:
      // Applied first so that the listing asks the new address. The false below marks it as not
      // asked for by hand, so the full list is not opened.
      apply_custom_address(view, cx);
      if (const auto* row = summarize::provider_by_id(kCustom)) {
        list_provider_models(view, *row, false, cx);
      }
      cx.notify();
      return;
    case TextInputEvent::Cancel: {
      // Puts the stored address back, or empties the field when "custom" is not connected.
      const auto* custom = stored_provider(stored_summaries(view, cx.app()), kCustom);
      set_field_text(cx.app(), view.custom_address_input, custom ? custom->base_url : "");
      cx.notify();
      return;
    }
  }
}

void on_model_name_event(Settings& view, TextInputEvent event, SettingsCx& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      cx.notify();
      return;
    case TextInputEvent::Submit:
      add_model_setup(view, cx);
      return;
    case TextInputEvent::Cancel:
      close_add_model_form(view, cx);
      return;
  }
}

kit::Entity<TextInput> key_input_for(Settings& view, const LlmProvider& row, SettingsCx& cx) {
  const std::string id(row.id);
  // Later calls return the same field, so a half-typed key and its subscription survive a redraw.
  if (auto it = view.key_inputs.find(id); it != view.key_inputs.end()) return it->second;
  auto field = cx.app().new_entity<TextInput>([](auto&) {
    auto t = TextInput::create("Paste the API key");
    t.max_chars = kKeyMaxChars;
    t.masked = true;
    return t;
  });
  // The subscription is kept in the view beside the field. The handler captures the id by value,
  // since row is only borrowed for this call.
  view.key_input_events[id] = cx.template subscribe<TextInputEvent>(
      field, [id](Settings& v, const TextInputEvent& event, SettingsCx& c) {
        on_key_input_event(v, id, event, c);
      });
  view.key_inputs.emplace(id, field);
  return field;
}

}  // namespace orvix_desktop::settings
