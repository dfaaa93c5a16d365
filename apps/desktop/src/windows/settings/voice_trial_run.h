// The voice trial: what the chosen speech model makes of the user's voice before any call.
// A speech session is opened with the model, fed up to 30 seconds of audio under the speaker
// "you", and every line it hears is reported as it comes, interim and final. Nothing is kept.
//
// Usage (the settings window's "Try it", main thread):
//   settings_deps(app).start_voice_trial = settings::start_voice_trial;
//   VoiceTrial trial = start_voice_trial(app, model, language, models_dir);
//   ... co_await trial.events.recv() ...   // Listening, Line..., then Done or Failed
//   trial.stop->store(true);               // ends it early (reported as Done)
//
// The audio: with `ORVIX_NO_MIC` (or `YANTCALL_NO_MIC`) set, even to an empty text, the WAV
// file that `ORVIX_FAKE_MIC` (or `YANTCALL_FAKE_MIC`) names is played in real time as the
// voice; otherwise the default microphone is recorded.
//
// Threads: the trial runs on "voice-trial" (opening the session takes seconds: two models are
// loaded and warmed up), its source on one more thread; neither touches the UI. Both end by
// themselves once the stop flag is set; the events channel never blocks them.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/src/windows/settings/trial_audio.h"
#include "apps/desktop/src/windows/settings/voice_trial.h"
#include "core/models/speech_model.h"
#include "platform/speech/engine.h"

namespace orvix_desktop::settings {

inline constexpr std::chrono::seconds kTrialLength{30};
inline constexpr std::chrono::milliseconds kTrialPoll{100};
inline constexpr std::string_view kTrialSpeaker = "you";

// Starts the source of the trial's audio: a thread that sends runs on `runs` and closes its
// sending side when it ends. Errors are texts for the user.
using StartTrialSource = std::function<std::expected<void, std::string>(
    std::shared_ptr<SampleRunChannel> runs, std::shared_ptr<const std::atomic<bool>> stop)>;

struct VoiceTrialDeps {
  std::shared_ptr<::speech::Engine> engine;  // required
  // The process environment; tests pass their own.
  std::function<std::optional<std::string>(const char* name)> env;
  StartTrialSource microphone;  // the live source, used without the fake-microphone switch
  std::chrono::milliseconds pace = kRunPace;  // the fake microphone's time between runs
  std::chrono::milliseconds length = kTrialLength;
  // The voice-activity model's file (a name in the models folder, or an installed model's
  // path); empty: its usual name.
  std::filesystem::path voice_activity;
};

// The program's own: the local speech engine, the process environment and PulseAudio.
[[nodiscard]] VoiceTrialDeps default_voice_trial_deps();

// Runs one trial to its end on the calling thread, sending Listening and Line events; Done and
// Failed are left to the caller. Errors are the session's or the source's texts with their
// causes. A trial stopped through the flag succeeds.
[[nodiscard]] std::expected<void, std::string> run_voice_trial(
    const std::string& model_file, const std::filesystem::path& models_dir,
    const std::optional<std::string>& language, std::shared_ptr<const std::atomic<bool>> stop,
    const std::function<void(settings::TrialEvent)>& emit, const VoiceTrialDeps& deps);

// Starts the thread "voice-trial" with the given dependencies; it ends with Done or Failed.
[[nodiscard]] settings::VoiceTrial start_voice_trial_with(
    kit::App& app, const orvix_core::models::SpeechModel& model,
    std::optional<std::string> language, std::filesystem::path models_dir, VoiceTrialDeps deps);

// The settings window's starter (`SettingsDeps::start_voice_trial`).
[[nodiscard]] settings::VoiceTrial start_voice_trial(kit::App& app,
                                                     const orvix_core::models::SpeechModel& model,
                                                     std::optional<std::string> language,
                                                     std::filesystem::path models_dir);

}  // namespace orvix_desktop::settings
