/*
 * Connects a Call to the rest of the program. Settings are read from the global Shell, model
 * questions go to the models entity, and requests go to the service functions. Steps that change
 * the Shell are deferred, since a Call asks for them during its own update and they may update
 * that or another Call. Each deferred step owns its arguments and looks the Shell up again when it
 * runs.
 */
#include "apps/desktop/src/state/call/shell_call_host.h"

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/poke_routing.h"
#include "apps/desktop/src/state/call/service_requests.h"
#include "apps/desktop/src/state/call/switching.h"
#include "apps/desktop/src/state/models/model_catalogue.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "core/models/models_folder.h"
#include "core/record/recording_files.h"
#include "platform/kit/app/app.h"
#include "platform/linux/sound/beep.h"

namespace orvix_desktop::call {
namespace {

namespace models = orvix_core::models;
namespace desktop_models = orvix_desktop::models;

// Has no fields: each answer is fetched through the App at the time of the call, so one instance
// can serve several Calls without holding stale settings.
class ShellCallHost final : public CallHost {
 public:
  // Settings are returned by value, so the caller has a snapshot that later changes in the Shell
  // do not touch.
  orvix_core::store::TranscriptionSettings transcription_settings(kit::App& app) override {
    return app.read(shell::global_shell(app)).store.transcription;
  }
  orvix_core::store::CallSettings call_settings(kit::App& app) override {
    return app.read(shell::global_shell(app)).store.call;
  }
  orvix_core::store::RecordingSettings recording_settings(kit::App& app) override {
    return app.read(shell::global_shell(app)).store.recording;
  }
  // Without a folder in the settings, `chosen` stays empty and `recordings_folder_in_use` settles
  // which folder applies.
  std::filesystem::path recordings_folder(kit::App& app) override {
    const auto& recording = app.read(shell::global_shell(app)).store.recording;
    std::optional<std::filesystem::path> chosen;
    if (recording.folder) chosen = std::filesystem::path(*recording.folder);
    return orvix_core::record::recordings_folder_in_use(chosen);
  }
  const models::Catalogue& catalogue() override { return desktop_models::model_catalogue(); }
  // Only the presence of a folder is passed on; the reason for a failure is dropped.
  std::optional<std::filesystem::path> models_dir() override {
    auto dir = models::models_dir();
    if (!dir) return std::nullopt;
    return *dir;
  }
  // Translates the models entity's state into the Call's own type. Byte counts are filled in only
  // while downloading, and the failure only after a failed download.
  ModelStatus model_status(kit::App& app, const models::SpeechModel& model) override {
    const auto state =
        desktop_models::model_state(app.read(desktop_models::models_entity(app)), model);
    switch (state.kind) {
      case desktop_models::ModelState::Kind::Ready:
        return {ModelStatus::Kind::Ready, {}};
      case desktop_models::ModelState::Kind::Downloading:
        return {ModelStatus::Kind::Downloading, {}, state.received, state.total};
      case desktop_models::ModelState::Kind::Failed:
        return {ModelStatus::Kind::Failed, state.failure};
      case desktop_models::ModelState::Kind::Missing:
        // Leaves the switch for the shared return below. There is no default case, so a compiler
        // that warns about unhandled enum values can point out a new kind.
        break;
    }
    return {ModelStatus::Kind::Missing, {}};
  }
  void start_model_download(kit::App& app, const models::SpeechModel& model) override {
    // Capturing by reference works because the update runs the function before it returns; the
    // deferred steps further down must own what they use.
    app.update(desktop_models::models_entity(app),
               [&](desktop_models::Models& m, kit::Context<desktop_models::Models>& cx) {
                 desktop_models::start_model_download(m, model, cx);
               });
  }
  void cancel_model_download(kit::App& app, std::string_view id) override {
    app.update(desktop_models::models_entity(app),
               [&](desktop_models::Models& m, kit::Context<desktop_models::Models>& cx) {
                 desktop_models::cancel_model_download(m, id, cx);
               });
  }
  // The observers are told only that something changed, not what, so they have to ask for the
  // status again.
  kit::Subscription observe_models(kit::App& app, std::function<void(kit::App&)> changed) override {
    return app.observe(desktop_models::models_entity(app).id(), std::move(changed));
  }
  kit::Subscription observe_shell(kit::App& app, std::function<void(kit::App&)> changed) override {
    return app.observe(shell::global_shell(app).id(), std::move(changed));
  }

  void sync_call_windows(kit::App& app, const kit::Entity<Call>& call) override {
    // The hook is optional, and without one the call has no window work done here. It is called
    // directly, not deferred, so it runs inside whatever update the caller is in.
    if (const auto& sync = shell::shell_hooks(app).sync_call_windows) sync(app, call);
  }
  void move_into_poked_call(kit::App& app, CallTarget target) override {
    // After the current update: the Call whose card was accepted is being updated now.
    app.defer([target = std::move(target)](kit::App& a) mutable {
      a.update(shell::global_shell(a), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
        // The namespace is needed: inside this class the plain name finds the member function
        // being defined, not the free function.
        call::move_into_poked_call(shell, std::move(target), cx);
      });
    });
  }
  // The token travels as it was when the Call asked; the Shell's session may already be another
  // one when the deferred step runs, so both room and token are handed on.
  void expire_session(kit::App& app, std::string room, std::optional<std::string> token) override {
    // After the current update: the Call that asks is being updated now.
    app.defer([room = std::move(room), token = std::move(token)](kit::App& a) {
      a.update(shell::global_shell(a), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
        account::expire_session_for_call(shell, cx, room, token);
      });
    });
  }
  void tell_call_ended(kit::App& app, std::string sentence) override {
    app.defer([sentence = std::move(sentence)](kit::App& a) mutable {
      a.update(shell::global_shell(a), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
        // The sentence is stored before the main window is ensured, so a window opened by that
        // step can already find it. The notify after it reaches what observes the Shell when the
        // window was open before.
        shell.notice_text = std::move(sentence);
        shell::ensure_main_window(shell, cx);
        cx.notify();
      });
    });
  }
  // Both are heard inside the update of the Call whose connection brought them, and the
  // routing updates the current call: after that update, in the order they arrived.
  void on_poked(kit::App& app, PokeInvitation poke) override {
    // The lambda is mutable so that the poke it owns can be moved on to the routing; it runs once.
    app.defer([poke = std::move(poke)](kit::App& a) mutable {
      a.update(shell::global_shell(a), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
        route_poke(shell, std::move(poke), cx);
      });
    });
  }
  // `at` is the time reported with the event, not the time this step runs, so the delay does not
  // shift the comparison with the times of later pokes.
  void on_poked_call_over(kit::App& app, std::string room, std::uint64_t at) override {
    app.defer([room = std::move(room), at](kit::App& a) {
      a.update(shell::global_shell(a), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
        note_poke_over(shell, room, at, cx);
      });
    });
  }
  void play_poke_sound() override { orvix_linux::sound::play_beep(); }
  void play_muted_beep() override { orvix_linux::sound::play_beep(); }
  // Keeps the screen chosen in the desktop's dialog for later calls: `start_call_engine` passes
  // the stored value to the next engine it starts.
  void keep_screen_choice(kit::App& app, std::string token) override {
    app.defer([token = std::move(token)](kit::App& a) mutable {
      a.update(shell::global_shell(a), [&](shell::Shell& shell, kit::Context<shell::Shell>&) {
        // An unchanged choice ends here and spares a write of the store.
        if (shell.store.call.screen_choice == token) return;
        shell.store.call.screen_choice = std::move(token);
        shell::save_store(shell);
      });
    });
  }

  // Session and room are taken by value and moved along, because the returned task can outlive the
  // caller's variables.
  kit::Task<orvix_core::http::ServiceResult> request_join(kit::App& app, shell::Session session,
                                                          std::string room) override {
    return request_join_on_service(app, std::move(session), std::move(room));
  }
  kit::Task<orvix_core::http::ServiceResult> post_to_service(kit::App& app, shell::Session session,
                                                             std::string path,
                                                             orvix_core::http::Json body) override {
    return post_on_service(app, std::move(session), std::move(path), std::move(body));
  }
};

}  // namespace

// Makes a new host at each call; sharing one among Calls is up to whoever installs it in
// CallSeams.
std::shared_ptr<CallHost> make_shell_call_host() { return std::make_shared<ShellCallHost>(); }

}  // namespace orvix_desktop::call
