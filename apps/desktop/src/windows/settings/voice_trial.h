// The voice trial of the settings window ("Try it with your voice"): the lines heard so far and
// where the trial stands, as the settings view holds them, and the task that applies the trial's
// reports to the view.
//
// The trial itself (microphone, speech session, thread "voice-trial") is started through
// `SettingsDeps::start_voice_trial`; it reports over a channel and stops when its shared flag is
// set. Everything here runs on the main thread; the stop flag is the only state shared with the
// trial's thread. Closing the window drops the view, its trial handle and its task.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/models/speech_model.h"
#include "platform/kit/async/channel.h"

namespace kit {
class App;
}

namespace orvix_desktop::settings {

// One line heard in the trial; `id` names it within the trial.
struct TrialLine {
  std::string text;
  std::uint64_t id = 0;
  bool done = false;  // final rather than interim
  bool operator==(const TrialLine&) const = default;
};

struct TrialStatus {
  enum class Kind : std::uint8_t { Idle, Starting, Listening, Failed };
  Kind kind = Kind::Idle;
  std::string failure;  // Failed
  bool operator==(const TrialStatus&) const = default;
};

// What a running trial reports: its audio flows, a line heard (an empty text withdraws the
// line), it ended, or it failed with a text for the user.
struct TrialEvent {
  enum class Kind : std::uint8_t { Listening, Line, Done, Failed };
  Kind kind = Kind::Listening;
  std::string text;      // Line, Failed
  std::uint64_t id = 0;  // Line
  bool done = false;     // Line
};

// A running trial as its starter holds it.
struct VoiceTrial {
  kit::Receiver<TrialEvent> events;
  std::shared_ptr<std::atomic<bool>> stop;  // set by the main thread only
};

// Starts a trial with the speech model, the spoken language (none: detect it) and the models
// folder; a missing model file makes the trial report Failed.
using StartVoiceTrial = std::function<VoiceTrial(kit::App&, const orvix_core::models::SpeechModel&,
                                                 std::optional<std::string> language,
                                                 std::filesystem::path models_dir)>;

}  // namespace orvix_desktop::settings
