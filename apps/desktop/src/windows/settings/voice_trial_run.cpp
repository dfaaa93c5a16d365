/*
 * Runs a voice trial from opening the speech session to its last heard line.
 * `start_voice_trial_with` starts a detached thread that calls `run_voice_trial`, which opens the
 * session, starts an audio source on another thread and feeds its runs to the session until the
 * stop flag, the time limit or the end of the source. Events travel back over a channel, and the
 * trial's thread adds the closing Done or Failed. The stop flag is shared by the caller, the trial
 * and the source.
 */
#include "apps/desktop/src/windows/settings/voice_trial_run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/models/model_catalogue.h"
#include "apps/desktop/src/windows/settings/trial_microphone.h"
#include "core/call/speech_transcriber.h"
#include "core/models/models_folder.h"
#include "platform/kit/app/app.h"
#include "platform/speech/local_engine.h"
#include "stt/session.h"

namespace orvix_desktop::settings {
namespace {

using settings::TrialEvent;

// Unset and empty stay distinct, which `env_either` relies on. The text is copied because a later
// change to the environment may invalidate what `getenv` returned.
std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The first variable when it is set (even to an empty text), else the older name.
std::optional<std::string> env_either(const VoiceTrialDeps& deps, const char* name,
                                      const char* older) {
  std::optional<std::string> value = deps.env(name);
  if (!value) value = deps.env(older);
  return value;
}

// Reads the fake microphone's WAV file and starts its player thread.
std::expected<void, std::string> start_fake_microphone(
    const VoiceTrialDeps& deps, std::shared_ptr<SampleRunChannel> runs,
    std::shared_ptr<const std::atomic<bool>> stop) {
  const std::optional<std::string> file = env_either(deps, "ORVIX_FAKE_MIC", "YANTCALL_FAKE_MIC");
  if (!file) return std::unexpected(std::string("ORVIX_FAKE_MIC: a WAV to speak"));
  // Read in full before the player thread exists, so a bad file is returned as an error and
  // Listening is never reported for it.
  std::expected<std::vector<float>, std::string> samples = read_trial_wav(*file);
  if (!samples) return std::unexpected(std::move(samples.error()));
  try {
    // The lambda is mutable so that the captured samples can be moved on into `play_samples`
    // instead of copied.
    std::thread([samples = std::move(*samples), runs = std::move(runs), stop = std::move(stop),
                 pace = deps.pace]() mutable {
      pthread_setname_np(pthread_self(), "trial-wav");
      play_samples(std::move(samples), std::move(runs), std::move(stop), pace);
    }).detach();
  } catch (const std::system_error&) {
    return std::unexpected(std::string("cannot start the fake microphone's thread"));
  }
  return {};
}

}  // namespace

// Called for each trial that `start_voice_trial` starts, so each one makes its own engine. `env`
// holds the function, not its results: the variables are looked up when the trial runs.
VoiceTrialDeps default_voice_trial_deps() {
  return VoiceTrialDeps{.engine = std::shared_ptr<::speech::Engine>(::speech::make_local_engine()),
                        .env = process_env,
                        .microphone = start_trial_microphone,
                        .voice_activity = orvix_core::models::final_path(
                            models::model_catalogue().voice_activity, {})};
}

// Joins `models_dir` with the model files by path rules: a plain name such as "m.bin" lands inside
// the folder, while an absolute path replaces the folder altogether. Once the session has started,
// each return closes it first.
std::expected<void, std::string> run_voice_trial(const std::string& model_file,
                                                 const std::filesystem::path& models_dir,
                                                 const std::optional<std::string>& language,
                                                 std::shared_ptr<const std::atomic<bool>> stop,
                                                 const std::function<void(TrialEvent)>& emit,
                                                 const VoiceTrialDeps& deps) {
  // Only the presence of the variable counts: a value of "0" selects the fake microphone too.
  const bool fake_microphone = env_either(deps, "ORVIX_NO_MIC", "YANTCALL_NO_MIC").has_value();
  if (stop->load()) return {};

  // The slow step: both models are loaded and the speech model is warmed up.
  const orvix_stt::SttConfig config{.model_path = models_dir / model_file,
                                    .vad_path = models_dir / (deps.voice_activity.empty()
                                                                  ? std::filesystem::path(
                                                                        orvix_core::call::kVoiceActivityFile)
                                                                  : deps.voice_activity),
                                    .language = language};
  std::expected<orvix_stt::SttModels, orvix_stt::SttError> models =
      orvix_stt::open_stt_session(config, {.engine = deps.engine});
  if (!models) return std::unexpected(std::move(models.error().message));
  // The callback gets its own copy of `emit`, but whatever `emit` refers to must outlive the
  // session.
  std::expected<orvix_stt::SttSession, orvix_stt::SttError> session =
      orvix_stt::start_stt_session(std::move(*models), [emit](orvix_stt::HeardLine line) {
        emit(TrialEvent{.kind = TrialEvent::Kind::Line,
                        .text = std::move(line.text),
                        .id = line.id,
                        .done = line.done});
      });
  if (!session) return std::unexpected(std::move(session.error().message));

  auto runs = std::make_shared<SampleRunChannel>();
  // Loading may have taken seconds, so the flag is checked again; a trial stopped meanwhile never
  // opens the microphone.
  if (stop->load()) {
    orvix_stt::close_stt_session(*session);
    return {};
  }
  std::expected<void, std::string> source =
      fake_microphone ? start_fake_microphone(deps, runs, stop) : deps.microphone(runs, stop);
  if (!source) {
    orvix_stt::close_stt_session(*session);
    return source;
  }
  // Sent only once the source has started, so a source that cannot start leads from Starting
  // straight to Failed.
  emit(TrialEvent{.kind = TrialEvent::Kind::Listening});

  // The time limit counts from here, so loading the models takes nothing from the user's speaking
  // time.
  const auto until = std::chrono::steady_clock::now() + deps.length;
  while (!stop->load() && std::chrono::steady_clock::now() < until) {
    // The short wait bounds how long a silent source can hide the stop flag or the time limit:
    // about 100 ms. A `Timeout` matches neither branch below and simply goes round again.
    SampleRunChannel::Received got = runs->receive_for(kTrialPoll);
    if (auto* run = std::get_if<std::vector<float>>(&got)) {
      orvix_stt::feed_voice_audio(*session, kTrialSpeaker, *run);
    } else if (std::holds_alternative<SampleRunChannel::Ended>(got)) {
      break;
    }
  }
  // The source ends by itself once its runs are refused; closing the session waits until the
  // lines of the last utterances have been sent.
  runs->close_receiver();
  orvix_stt::close_stt_session(*session);
  // The time limit, the stop flag and a source that ended by itself all count as success.
  return {};
}

settings::VoiceTrial start_voice_trial_with(kit::App& app,
                                            const orvix_core::models::SpeechModel& model,
                                            std::optional<std::string> language,
                                            std::filesystem::path models_dir, VoiceTrialDeps deps) {
  // The sender goes to the trial's thread and the receiver to the caller, so every report crosses
  // threads through this channel.
  auto [sender, receiver] = kit::make_channel<TrialEvent>(app.executor());
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([sender = std::move(sender), stop = std::shared_ptr<const std::atomic<bool>>(stop),
                 // An installed model's own path, else its name in the models folder.
                 file = orvix_core::models::final_path(model, {}).string(),
                 language = std::move(language),
                 models_dir = std::move(models_dir), deps = std::move(deps)]() mutable {
      pthread_setname_np(pthread_self(), "voice-trial");
      // Holds the sender by reference, which lives in the thread's lambda. That works because
      // `run_voice_trial` closes its session, and with it the source of Line events, before it
      // returns.
      const auto emit = [&sender](TrialEvent event) { (void)sender.send(std::move(event)); };
      std::expected<void, std::string> ran =
          run_voice_trial(file, models_dir, language, stop, emit, deps);
      // Sent after the session has closed, so Done or Failed follows every Line; the task that
      // reads the events ends on it.
      if (ran) {
        emit(TrialEvent{.kind = TrialEvent::Kind::Done});
      } else {
        // Logged before the next statement moves the error text away.
        logging::logger(logging::Target::Settings)->info("voice trial failed: {}", ran.error());
        emit(TrialEvent{.kind = TrialEvent::Kind::Failed, .text = std::move(ran.error())});
      }
    }).detach();
  } catch (const std::system_error&) {
    // The sender has already been moved into the lambda and `VoiceTrial` has no field for an
    // error, so a thread that cannot start has no way to be reported.
    std::fputs("voice trial thread\n", stderr);
    std::abort();
  }
  return settings::VoiceTrial{.events = std::move(receiver), .stop = std::move(stop)};
}

settings::VoiceTrial start_voice_trial(kit::App& app, const orvix_core::models::SpeechModel& model,
                                       std::optional<std::string> language,
                                       std::filesystem::path models_dir) {
  return start_voice_trial_with(app, model, std::move(language), std::move(models_dir),
                                default_voice_trial_deps());
}

}  // namespace orvix_desktop::settings
