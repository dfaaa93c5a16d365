// The settings window's view: the page shown, the text fields of the summaries settings and the
// results of model tests. At most one settings window exists; opening it again brings that one
// forward (and turns it to the page asked for, when one is).
//
// Usage (main thread):
//   build_settings_window(app, SettingsTab::Summaries);   // the summary tab's set-up button
//   build_settings_window(app, std::nullopt);             // ctrl-, and the settings buttons
//
// The view lives as long as its window and observes the Shell, the speech models and the
// summaries state (the providers' key states), so any change of them draws the window again. Stored settings change only through the Shell
// (shell/settings_changes.h); nothing of the view itself is saved. Main thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/summaries/summaries.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "apps/desktop/src/windows/settings/call_devices.h"
#include "apps/desktop/src/windows/settings/provider_setup_state.h"
#include "apps/desktop/src/windows/settings/voice_trial.h"
#include "platform/kit/elements/focus.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace orvix_desktop::settings {

using orvix_desktop::shell::SettingsTab;

inline constexpr std::size_t kModelNameMaxChars = 120;
inline constexpr std::size_t kAddressMaxChars = 300;
inline constexpr std::size_t kInstructionsMaxChars = 500;

// What the platform does for the recordings folder; tests install their own.
struct SettingsDeps {
  // Asks the user for a folder ("Record here") and later calls `answer` on the main thread with
  // the folder, or with none when the prompt was cancelled or failed.
  std::function<void(kit::App&, std::function<void(std::optional<std::string>)> answer)>
      pick_folder;
  // Shows a folder in the file manager.
  std::function<void(const std::string& folder)> open_folder;
  // Starts a voice trial on a thread of its own.
  StartVoiceTrial start_voice_trial;
  // A provider's model list and the one-word "Test" of a model. The real ones run on the
  // "orvix-http" runtime; dropping the task aborts the request. Empty: the real ones.
  std::function<
      kit::Task<orvix_core::summarize::LlmResult<std::vector<orvix_core::summarize::ListedModel>>>(
          orvix_core::summarize::ProviderConnection)>
      list_models;
  std::function<kit::Task<orvix_core::summarize::LlmResult<void>>(
      orvix_core::summarize::ProviderConnection)>
      probe_model;
  // The system clock in Unix milliseconds (new model set-up ids). Empty: the real clock.
  std::function<std::uint64_t()> now_ms;
  // The Call page's device lists, meter and test sound. Empty members: the real ones.
  DeviceDeps devices;
};

// The platform's: Qt's folder dialog, the desktop's file manager and the real voice trial.
[[nodiscard]] SettingsDeps default_settings_deps();
// The installed deps (the defaults when none were installed).
[[nodiscard]] SettingsDeps& settings_deps(kit::App& app);

struct Settings {
  shell::SettingsTab tab = shell::SettingsTab::Transcription;
  // Held by the window's root: Escape and Ctrl+W reach it when no field takes them.
  kit::FocusHandle focus = kit::FocusHandle::create();
  kit::Entity<shell::Shell> shell;
  kit::Entity<models::Models> models;
  kit::Entity<text_input::TextInput> instructions_input;
  kit::Entity<text_input::TextInput> custom_address_input;
  kit::Entity<text_input::TextInput> model_name_input;
  kit::Entity<summaries::Summaries> summaries;
  // ---- language-model providers (provider_setup.h); nothing of it is saved
  // Provider id -> its "Paste the API key" field, made when its card first shows it.
  std::map<std::string, kit::Entity<text_input::TextInput>> key_inputs;
  std::map<std::string, kit::Subscription> key_input_events;
  std::optional<std::string> adding_model_for;  // the provider whose add-model form is open
  std::optional<std::pair<std::string, std::string>> key_error;  // (provider id, message)
  std::map<std::string, settings::ModelListing> listings;
  std::set<std::string> listing_started;  // listed, or tried, since opened or last forgotten
  std::set<std::string> listing_running;
  std::set<std::string> full_list_open;                       // "List all models…" was pressed
  std::map<std::uint64_t, settings::TestState> model_tests;   // model set-up id -> last test
  // Running listings under "list-{provider}", tests under "check-{set-up id}": replacing or
  // removing a handle cancels its task, so only the latest of each can store a result.
  std::map<std::string, kit::TaskHandle<void>> tasks;
  // The running or last voice trial.
  std::vector<TrialLine> trial_lines;
  TrialStatus trial_status;
  std::optional<VoiceTrial> trial;
  std::optional<kit::TaskHandle<void>> trial_task;  // applies the trial's reports
  // The Call page's microphones, speakers and cameras.
  CallDevices devices;
  kit::Subscription shell_watch;
  kit::Subscription models_watch;
  kit::Subscription instructions_events;
  kit::Subscription summaries_watch;
  kit::Subscription custom_address_events;
  kit::Subscription model_name_events;

  kit::Element render(kit::Window& window, kit::Context<Settings>& cx);
};

// Brings the open settings window forward (turned to `tab` when one is given), or opens one on
// `tab`, else on Transcription. A window that cannot be opened is logged and nothing else
// happens.
void build_settings_window(kit::App& app, std::optional<shell::SettingsTab> tab);

// A tab button's click. Nothing is stored.
void select_settings_tab(Settings& view, shell::SettingsTab tab, kit::Context<Settings>& cx);
// ---- the voice trial (voice_trial_steps.cpp)
// "Try it with your voice": starts a trial with the chosen speech model (else the one
// recommended for the chosen language) unless one runs; the lines start empty.
void on_try_it_click(Settings& view, kit::Context<Settings>& cx);
// One report of the running trial (Done and Failed end it; the lines stay).
void apply_trial_event(Settings& view, TrialEvent event, kit::Context<Settings>& cx);
// "Stop": the running trial, if any, is asked to stop; the window draws again either way.
void stop_voice_trial(Settings& view, kit::Context<Settings>& cx);

// The folder prompt's answer: a chosen folder becomes the recordings folder, saved at once.
void on_recording_folder_chosen(Settings& view, std::string folder, kit::Context<Settings>& cx);

}  // namespace orvix_desktop::settings
