// Opening the settings window, and the steps of its view that settings_view.h declares
// (the voice trial's are in voice_trial_steps.cpp).
#include "apps/desktop/src/windows/settings/settings_view.h"

#include <algorithm>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/windows/settings/folder_picker.h"
#include "apps/desktop/src/windows/settings/provider_setup.h"
#include "apps/desktop/src/windows/settings/voice_trial_run.h"
#include "core/summarize/catalogue.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/kit/app/window_lookup.h"

namespace orvix_desktop::settings {
namespace {

using text_input::TextInput;
using text_input::TextInputEvent;

constexpr kit::Size kWindowSize{560, 600};
constexpr kit::Size kWindowMinSize{480, 420};
constexpr const char* kInstructionsPlaceholder =
    "Anything else: \"keep it short\", \"write in English\"\u2026";

kit::WindowOptions settings_window_options(kit::App& app) {
  kit::WindowOptions options{.title = "Settings", .size = kWindowSize, .min_size = kWindowMinSize};
  // The wanted size is cut to the display, each side by itself: on a display of 1024 by 560 the
  // window opens at 560 by 560. With no display known, the size stays 560 by 600 and the origin is
  // set to the corner.
  if (auto display = app.primary_display()) {
    options.size.width = std::min(options.size.width, display->bounds.size.width);
    options.size.height = std::min(options.size.height, display->bounds.size.height);
  } else {
    options.origin = kit::Point{0, 0};
  }
  return options;
}

kit::Entity<TextInput> new_field(kit::App& app, std::string text, std::string placeholder,
                                 std::size_t max_chars) {
  // The limit is set after the starting text is in place, so it is not yet in force while the
  // field is created.
  return app.new_entity<TextInput>([&](auto&) {
    auto field = TextInput::create_with_text(std::move(text), std::move(placeholder));
    field.max_chars = max_chars;
    return field;
  });
}

// Builds the view in a local and returns it by value. The callbacks registered below therefore
// capture nothing and take the view as an argument; a captured address of the local would dangle
// after the return.
Settings new_settings_view(kit::App& app, std::optional<shell::SettingsTab> tab,
                           kit::Context<Settings>& cx) {
  kit::Entity<shell::Shell> shell = shell::global_shell(app);
  kit::Entity<models::Models> models = models::models_entity(app);
  // The models page shows what is in the models folder now: look again, in the background.
  app.update(models, [](models::Models& m, kit::Context<models::Models>& mcx) {
    models::check_model_files(m, mcx);
  });
  const orvix_core::store::SummarySettings& summaries = app.read(shell).store.summaries;
  // Stays empty when no "custom" provider is connected, and the field then shows its placeholder.
  // The address is copied, so typing in the field does not touch the store by itself.
  std::string custom_address;
  for (const auto& provider : summaries.providers) {
    if (provider.id == "custom") {
      custom_address = provider.base_url;
      break;
    }
  }
  // Lends its default address to the custom field as an example of the form; without that
  // catalogue row the placeholder is empty.
  const auto* openrouter = orvix_core::summarize::provider_by_id("openrouter");
  Settings view{
      .tab = tab.value_or(shell::SettingsTab::Transcription),
      .shell = shell,
      .models = models,
      .instructions_input =
          new_field(app, summaries.instructions, kInstructionsPlaceholder, kInstructionsMaxChars),
      .custom_address_input = new_field(
          app, std::move(custom_address),
          openrouter ? std::string(openrouter->default_base_url) : std::string(), kAddressMaxChars),
      .model_name_input = new_field(app, "", "Model name", kModelNameMaxChars),
      .summaries = summaries::summaries_entity(app),
  };
  // Any change of the settings or of the speech models draws the window again.
  view.shell_watch = cx.observe(shell, [](Settings&, kit::Context<Settings>& c) { c.notify(); });
  view.models_watch = cx.observe(models, [](Settings&, kit::Context<Settings>& c) { c.notify(); });
  // Key states arrive from the keyring after the cards first ask for them.
  view.summaries_watch =
      cx.observe(view.summaries, [](Settings&, kit::Context<Settings>& c) { c.notify(); });
  // The subscriptions are kept in the view's fields, which ties them to the view's life.
  view.custom_address_events = cx.template subscribe<TextInputEvent>(
      view.custom_address_input,
      [](Settings& v, const TextInputEvent& event, kit::Context<Settings>& c) {
        settings::on_custom_address_event(v, event, c);
      });
  view.model_name_events = cx.template subscribe<TextInputEvent>(
      view.model_name_input,
      [](Settings& v, const TextInputEvent& event, kit::Context<Settings>& c) {
        settings::on_model_name_event(v, event, c);
      });
  // Every keystroke in "Your instructions" reaches the store; the file is written 600 ms after
  // the last one.
  view.instructions_events = cx.template subscribe<TextInputEvent>(
      view.instructions_input,
      [](Settings& v, const TextInputEvent& event, kit::Context<Settings>& c) {
        // Other events of the field leave the text as it is, so there is nothing to store.
        if (event != TextInputEvent::Changed) return;
        std::string text = c.app().read(v.instructions_input).text();
        // The edit captures `text` by reference and moves it out, so it must run once and before
        // this handler returns; the file write alone is put off.
        shell::change_summaries_later(c.app(), [&](orvix_core::store::SummarySettings& s) {
          shell::set_summary_instructions(s, std::move(text));
        });
      });
  return view;
}

}  // namespace

SettingsDeps default_settings_deps() {
  // The members not named here stay empty, which stands for the real model requests, clock and
  // devices.
  return SettingsDeps{.pick_folder = pick_folder_with_dialog,
                      .open_folder = open_folder_in_file_manager,
                      .start_voice_trial = settings::start_voice_trial};
}

SettingsDeps& settings_deps(kit::App& app) {
  // Defaults are installed at the first use, so deps that a test has set before are kept.
  if (!app.has_global<SettingsDeps>()) app.set_global(default_settings_deps());
  return app.global<SettingsDeps>();
}

void build_settings_window(kit::App& app, std::optional<shell::SettingsTab> tab) {
  // Looking for an open window first is what keeps it to one. If it shows Call, a request without
  // a tab leaves it on Call, while one for Summaries turns it there.
  if (auto open = kit::raise_window<Settings>(app)) {
    if (tab) {
      app.update(*open, [&](Settings& view, kit::Context<Settings>& cx) {
        select_settings_tab(view, *tab, cx);
      });
    }
    return;
  }
  auto opened = app.open_window<Settings>(
      settings_window_options(app), [tab](kit::Window& window, kit::App& a) {
        return a.new_entity<Settings>([&](kit::Context<Settings>& cx) {
          Settings view = new_settings_view(a, tab, cx);
          // Gives the root the focus from the start, so the window's keys work before any field is
          // clicked.
          window.focus(view.focus);
          return view;
        });
      });
  if (!opened) {
    logging::logger(logging::Target::Settings)->warn("open settings: {}", opened.error().message);
  }
}

void select_settings_tab(Settings& view, shell::SettingsTab tab, kit::Context<Settings>& cx) {
  view.tab = tab;
  // The tab belongs to the view, so no watch reports its change; without this call the old page
  // would stay on screen.
  cx.notify();
}

void on_recording_folder_chosen(Settings&, std::string folder, kit::Context<Settings>& cx) {
  // No notify is needed here: the Shell's change reaches the view through shell_watch, which draws
  // the window again.
  shell::change_settings_now(cx.app(), [&](orvix_core::store::Store& s) {
    shell::set_recording_folder(s.recording, std::move(folder));
  });
}

}  // namespace orvix_desktop::settings
