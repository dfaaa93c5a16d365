// CallHost: what a Call asks of the application around it (the Shell's settings, the speech
// models, the window manager, the service, the Shell's own steps).
//
// The Shell hands one host to every Call it starts; tests pass testing/fake_call_host.h. Every
// method runs on the main thread. Methods that change the Shell or windows are never run inside
// the caller's update: the host defers them until after the current update, and the steps asked
// for in one update run in the order they were asked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/call/call_records.h"
#include "apps/desktop/src/state/shell/session.h"
#include "core/http/service_error.h"
#include "core/models/speech_model.h"
#include "core/store/settings.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::call {

struct Call;

// Where a speech model stands on this computer.
struct ModelStatus {
  enum class Kind : std::uint8_t { Missing, Downloading, Failed, Ready };
  Kind kind = Kind::Missing;
  std::string message;         // the failure, for Failed
  std::uint64_t received = 0;  // Downloading: bytes so far
  std::uint64_t total = 0;     // Downloading: bytes in all, 0 while unknown
};

class CallHost {
 public:
  virtual ~CallHost() = default;

  // ---- settings and speech models
  [[nodiscard]] virtual orvix_core::store::TranscriptionSettings transcription_settings(
      kit::App& app) = 0;
  [[nodiscard]] virtual orvix_core::store::CallSettings call_settings(kit::App& app) = 0;
  [[nodiscard]] virtual const orvix_core::models::Catalogue& catalogue() = 0;
  [[nodiscard]] virtual std::optional<std::filesystem::path> models_dir() = 0;
  // The recording settings and the folder new recordings go to.
  [[nodiscard]] virtual orvix_core::store::RecordingSettings recording_settings(kit::App& app) = 0;
  [[nodiscard]] virtual std::filesystem::path recordings_folder(kit::App& app) = 0;
  [[nodiscard]] virtual ModelStatus model_status(kit::App& app,
                                                 const orvix_core::models::SpeechModel& model) = 0;
  virtual void start_model_download(kit::App& app,
                                    const orvix_core::models::SpeechModel& model) = 0;
  virtual void cancel_model_download(kit::App& app, std::string_view model_id) = 0;
  // Calls `changed` after each change of the speech models, and of the Shell (its settings).
  [[nodiscard]] virtual kit::Subscription observe_models(
      kit::App& app, std::function<void(kit::App&)> changed) = 0;
  [[nodiscard]] virtual kit::Subscription observe_shell(kit::App& app,
                                                        std::function<void(kit::App&)> changed) = 0;

  // ---- deferred steps of the Shell and the window manager
  // Opens, moves or closes the call's windows to match it; after the current update.
  virtual void sync_call_windows(kit::App& app, const kit::Entity<Call>& call) = 0;
  // Puts the current call on hold or ends it, and starts the call of the target.
  virtual void move_into_poked_call(kit::App& app, CallTarget target) = 0;
  // The service refused the session: signs out when `token` is still the session's and keeps
  // the room to rejoin after signing in.
  virtual void expire_session(kit::App& app, std::string room,
                              std::optional<std::string> token) = 0;

  // The call ended without the user leaving it (its server stayed away): `sentence` says so in
  // the home window, which opens for it; after the current update.
  virtual void tell_call_ended(kit::App& app, std::string sentence) = 0;

  // A poke for this user arrived in this call: hands it to the current call's poke handling,
  // after the current update.
  virtual void on_poked(kit::App& app, PokeInvitation poke) = 0;
  // The call of a poke is over: remembered by the Shell and the current call's card of that
  // room goes, after the current update.
  virtual void on_poked_call_over(kit::App& app, std::string room, std::uint64_t at) = 0;
  // The chime of a poke card; returns at once, a failure is ignored.
  virtual void play_poke_sound() = 0;
  // The soft beep for talking while muted; returns at once, a failure is ignored.
  virtual void play_muted_beep() = 0;
  // The desktop's screen-sharing dialog granted a share: `token` is kept in the settings, so
  // that the next share, in this run or a later one, starts from the same choice without
  // asking; after the current update.
  virtual void keep_screen_choice(kit::App& app, std::string token) = 0;

  // ---- the service
  // POST "/join" for `room` with the session's server and token; the answer's JSON value.
  [[nodiscard]] virtual kit::Task<orvix_core::http::ServiceResult> request_join(
      kit::App& app, shell::Session session, std::string room) = 0;
  // POST `path` with `body` to the session's server (or the failover pair) with its token.
  [[nodiscard]] virtual kit::Task<orvix_core::http::ServiceResult> post_to_service(
      kit::App& app, shell::Session session, std::string path, orvix_core::http::Json body) = 0;
};

}  // namespace orvix_desktop::call
