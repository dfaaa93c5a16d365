#include "apps/desktop/src/state/call/call.h"

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_hold_to_talk.h"
#include "apps/desktop/src/state/call/call_join.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/engine_events.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/http/service_origins.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

namespace http = orvix_core::http;

// The problem line the speech-model watch shows when the chosen model's download failed.
constexpr std::string_view kDownloadFailed = "Download failed";

// The service origin the session's server stands for now: trailing "/" removed, and the origin
// in use after a failover when the server is the configured primary.
std::string effective_server_origin(const shell::Session& session) {
  std::string server = session.server;
  while (server.ends_with('/')) server.pop_back();
  if (shell::targets_failover_pair(session.server, session.failover.get())) {
    if (const http::ServiceOrigins* origins = session.failover.get()) {
      return origins->origin(origins->reserve_in_use() ? 1 : 0);
    }
  }
  return server;
}

// The speech models changed: publish whether this computer can transcribe, and settle a start
// of transcribing that waits for a download.
void on_models_changed(Call& call, kit::Context<Call>& cx) {
  auto& app = cx.app();
  publish_can_transcribe(call, app);
  const auto& chosen =
      model_catalogue_entry(call.host->catalogue(), call.host->transcription_settings(app));
  const ModelStatus chosen_status = call.host->model_status(app, chosen);
  // Only the watch's own card goes: another card that opens the settings (a transcript that
  // failed to start) stays until it is dismissed.
  if (call.problem == kDownloadFailed &&
      std::holds_alternative<OpenSettings>(call.problem_detail) &&
      (chosen_status.kind == ModelStatus::Kind::Ready ||
       chosen_status.kind == ModelStatus::Kind::Downloading)) {
    // An earlier download failure is over.
    call.problem.reset();
    call.problem_detail = {};
  }
  if (call.transcript_starting && *call.transcript_starting) {
    const auto& model = **call.transcript_starting;
    const ModelStatus status = call.host->model_status(app, model);
    switch (status.kind) {
      case ModelStatus::Kind::Ready:
        start_transcript_with_model(call, model, cx);
        break;
      case ModelStatus::Kind::Downloading:
        break;
      case ModelStatus::Kind::Missing:
        call.transcript_starting.reset();
        break;
      case ModelStatus::Kind::Failed:
        call.transcript_starting.reset();
        call.transcript_restarting = false;
        set_call_failure(call, std::string(kDownloadFailed), OpenSettings{}, cx);
        break;
    }
  }
  cx.notify();
}

}  // namespace

kit::Entity<Call> create_call(kit::App& app, CallTarget target, CallStart start) {
  return app.new_entity<Call>([&](kit::Context<Call>& cx) {
    auto& engine = *start.engine;
    engine.init_state();
    std::vector<kit::TaskHandle<void>> tasks;
    tasks.push_back(app.spawn(
        run_engine_event_loop(app, cx.weak_entity(), engine.take_events(app.executor()))));
    auto transcript = app.insert(transcript::Transcript{.own_name = start.session.name});
    tasks.push_back(app.spawn(poll_hold_to_talk(app, cx.weak_entity())));
    auto me = app.insert(
        Member{.identity = {}, .name = start.session.name, .is_self = true, .muted = true});
    auto host = start.host;
    Call call{
        .host = std::move(host),
        .room = std::move(target.room),
        .room_name = std::move(target.name),
        .room_unsaved = target.unsaved,
        .server = effective_server_origin(start.session),
        .web = shell::effective_web_origin(start.session),
        .engine = std::move(start.engine),
        .me = std::move(me),
        .transcript = std::move(transcript),
        .session = start.session,
        .tasks = std::move(tasks),
        .regular_window = start.session.regular,
        .camera_on_connect = start.session.camera,
    };
    auto weak = cx.weak_entity();
    call.models_subscription = call.host->observe_models(app, [weak](kit::App& a) {
      a.update_weak(weak, [](Call& c, kit::Context<Call>& ccx) { on_models_changed(c, ccx); });
    });
    call.shell_subscription = call.host->observe_shell(app, [weak](kit::App& a) {
      a.update_weak(weak,
                    [](Call& c, kit::Context<Call>& ccx) { publish_can_transcribe(c, ccx.app()); });
    });
    spawn_call_join(call, std::chrono::seconds(0), cx);
    return call;
  });
}

}  // namespace orvix_desktop::call
