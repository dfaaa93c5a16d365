#include "apps/desktop/src/state/call/call_join.h"

#include <algorithm>
#include <array>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/store/service_records_json.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

namespace http = orvix_core::http;

using orvix_core::store::CallEventKind;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

constexpr std::array<std::chrono::seconds, 6> kJoinRetryDelays{
    std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
    std::chrono::seconds(8), std::chrono::seconds(15), std::chrono::seconds(30)};

// The join answer read as JoinInfo, or the reader's error as a service error.
std::expected<orvix_core::store::JoinInfo, std::string> read_join_info(const http::Json& body) {
  auto info = orvix_core::store::deserialize_join_info(body);
  if (!info) return std::unexpected(sentences::logged_unreadable_answer("join", info.error().text()));
  return std::move(*info);
}

// The rejoin window has passed: the call ends as a Leave would end it, and the home window says
// why.
void give_up_rejoin(Call& call, kit::Context<Call>& cx) {
  call_log()->warn("the connection did not come back within {} s: the call ends",
                   std::chrono::duration_cast<std::chrono::seconds>(call.rejoin_window).count());
  call.host->tell_call_ended(cx.app(), std::string(kConnectionGoneText));
  end_call_leg(call, true, cx);
}

// How long one join try may take before the call stops waiting for it: the service request's
// whole time-out.
constexpr Duration kJoinAttemptLimit = std::chrono::seconds(15);

// Ends the call after the rejoin window even when no join try reports back by then (a join
// request that hangs, an engine that never answers).
kit::Task<void> rejoin_deadline(kit::App& app, kit::WeakEntity<Call> call, Duration window) {
  co_await kit::sleep(app.executor(), window);
  app.update_weak(call, [](Call& c, kit::Context<Call>& cx) {
    if (c.rejoin && c.leg == Leg::Joining) give_up_rejoin(c, cx);
  });
}

}  // namespace

std::chrono::seconds join_retry_delay(std::uint64_t retries) {
  return kJoinRetryDelays[std::min<std::uint64_t>(retries, kJoinRetryDelays.size() - 1)];
}

void spawn_call_join(Call& call, std::chrono::seconds delay, kit::Context<Call>& cx) {
  call.join_task =
      cx.app().spawn(finish_call_join(cx.app(), cx.weak_entity(), delay, call.session, call.room));
}

void retry_join_with_backoff(Call& call, kit::Context<Call>& cx) {
  if (!call.rejoin) return;
  const Instant now = cx.app().executor().now();
  const Duration lost_for =
      call.connection_lost_at ? now - *call.connection_lost_at : Duration{0};
  if (lost_for >= call.rejoin_window) {
    give_up_rejoin(call, cx);
    return;
  }
  const std::uint64_t retries = call.join_retries++;
  call.rejoin = call.join_retries;
  // The last try falls at the end of the window.
  const auto left = std::chrono::ceil<std::chrono::seconds>(call.rejoin_window - lost_for);
  spawn_call_join(call, std::min(join_retry_delay(retries), left), cx);
}

void rejoin_after_connection_loss(Call& call, const std::string& reason, kit::Context<Call>& cx) {
  auto& app = cx.app();
  call_log()->warn("connection lost: joining again reason={}", reason);
  save_running_recording(call, cx);
  call.restart_transcript =
      call.transcript_starting.has_value() || (call.transcriber && call.transcriber->is_local);
  call.transcript_starting.reset();
  call.transcript_restarting = false;
  call.handover.reset();
  if (call.transcriber && call.transcriber->is_local) {
    auto transcriber = std::exchange(call.transcriber, std::nullopt);
    if (auto claim = std::exchange(call.transcript_claim, std::nullopt)) {
      call.stopped_claims.push_back(*claim);
    }
    push_call_event(call, transcriber->name, CallEventKind::StoppedTranscribing, cx);
  }
  const bool start_muted = call.mic_on ? call.talk_key_held : true;
  call.talk_key_held = false;
  call.talk_key_watch = false;
  if (call.talk_key_since) call.talk_key_used = true;
  call.camera_on_connect = call.camera_on_connect || call.camera_state != CameraState::Off;
  call.engine->leave_call();
  call.engine->set_start_muted(start_muted);
  call.camera_state = call.camera_on_connect ? CameraState::Starting : CameraState::Off;
  // Nobody is heard over a lost connection: the pictures and the speaking marks go with it.
  app.update(call.me, [](Member& me, kit::Context<Member>& mcx) {
    me.camera.reset();
    me.speaking = false;
    mcx.notify();
  });
  if (std::exchange(call.my_share, std::nullopt)) {
    push_call_event(call, app.read(call.me).name, CallEventKind::StoppedSharing, cx);
  }
  clear_my_screen_preview(call, app);
  for (const auto& member : call.members) {
    app.update(member, [](Member& m, kit::Context<Member>& mcx) {
      m.camera.reset();
      m.speaking = false;
      mcx.notify();
    });
  }
  call.screens.clear();
  call.leg = Leg::Joining;
  call.permission_prompt = PermissionPrompt::None;
  call.problem.reset();
  call.problem_detail = {};
  call.rejoin = 0;
  call.join_retries = 0;
  call.connection_lost_at = app.executor().now();
  // The last try falls at the window's end and may take a request's whole time-out to fail.
  call.rejoin_deadline =
      app.spawn(rejoin_deadline(app, cx.weak_entity(), call.rejoin_window + kJoinAttemptLimit));
  spawn_call_join(call, std::chrono::seconds(0), cx);
}

kit::Task<void> finish_call_join(kit::App& app, kit::WeakEntity<Call> call,
                                 std::chrono::seconds delay, shell::Session session,
                                 std::string room) {
  // While a join waits to be tried again, its card counts the seconds down.
  for (auto left = delay; left.count() > 0; left -= std::chrono::seconds(1)) {
    co_await kit::sleep(app.executor(), std::chrono::seconds(1));
    if (left.count() > 1 && !app.update_weak(call, [](Call& c, kit::Context<Call>& cx) {
          if (c.join_wait) cx.notify();
        })) {
      co_return;
    }
  }
  std::shared_ptr<CallHost> host;
  if (!app.update_weak(call,
                       [&](Call& c, kit::Context<Call>&) {
                         if (c.leg == Leg::Joining) host = c.host;
                       }) ||
      !host) {
    co_return;
  }
  // The request is made apart from the co_await: g++ 12 mishandles temporaries (here the
  // arguments) that live across a suspension.
  auto joining = host->request_join(app, std::move(session), std::move(room));
  auto result = co_await std::move(joining);
  app.update_weak(
      call, [&](Call& c, kit::Context<Call>& cx) { apply_join_result(c, std::move(result), cx); });
}

bool is_transient_join_error(const http::ServiceError& error) {
  if (error.as<http::Unreachable>()) return true;
  if (const auto* refused = error.as<http::RequestError>()) {
    return refused->status == 408 || refused->status == 429 ||
           (refused->status >= 500 && refused->status <= 599);
  }
  if (const auto* transport = error.as<http::TransportError>()) {
    switch (transport->kind) {
      case http::TransportKind::Connect:
      case http::TransportKind::Timeout:
      case http::TransportKind::Request:
      case http::TransportKind::Body:
        return true;
      default:
        return false;
    }
  }
  return false;
}

void apply_join_result(Call& call, http::ServiceResult result, kit::Context<Call>& cx) {
  if (call.leg != Leg::Joining) return;
  call.permission_prompt = PermissionPrompt::None;
  std::expected<orvix_core::store::JoinInfo, std::string> info =
      result ? read_join_info(*result) : std::unexpected(std::string());
  if (!result) {
    const http::ServiceError& error = result.error();
    const auto* refused = error.as<http::RequestError>();
    if (refused && refused->status == 401) {
      std::string room = call.room;
      std::optional<std::string> token = call.session.token;
      end_call_leg(call, false, cx);
      call.host->expire_session(cx.app(), std::move(room), std::move(token));
    } else if (is_transient_join_error(error) && call.rejoin) {
      // The service is away too: the same back-off and window as the media connection.
      call_log()->info("joining again: {}", error.debug_string());
      retry_join_with_backoff(call, cx);
    } else if (is_transient_join_error(error)) {
      // A first join is tried again too: a service that is briefly away must not leave the
      // call joining for good.
      const std::uint64_t retries = call.join_retries++;
      call_log()->info("joining again: {}", error.debug_string());
      const auto delay = join_retry_delay(retries);
      call.join_wait = JoinWait{.reason = sentences::failure_sentence(error),
                                .next_try = cx.app().executor().now() + delay};
      spawn_call_join(call, delay, cx);
    } else {
      call.join_wait.reset();
      call_log()->warn("join: {}", error.debug_string());
      set_call_failure(call, sentences::failure_sentence(error), {}, cx);
    }
  } else if (!info) {
    call.join_wait.reset();
    set_call_failure(call, info.error(), {}, cx);
  } else {
    call.join_wait.reset();
    call.web = shell::effective_web_origin(call.session);
    call.identity = std::string(principal_of(info->identity));
    if (info->room_name && call.room_unsaved &&
        !orvix_core::text::trim_white_space(*info->room_name).empty()) {
      call.room_name = *info->room_name;
    }
    cx.app().update(call.me, [&](Member& me, kit::Context<Member>& mcx) {
      me.identity = info->identity;
      mcx.notify();
    });
    call.engine->join_room(std::move(*info));
  }
  cx.notify();
}

}  // namespace orvix_desktop::call
