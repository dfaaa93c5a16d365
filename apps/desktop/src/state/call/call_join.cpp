#include "apps/desktop/src/state/call/call_join.h"

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/store/service_records_json.h"
#include "core/text/white_space.h"
#include "platform/kit/app.h"

namespace orvix_desktop::call {
namespace {

namespace http = orvix_core::http;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger("orvix_desktop::call"); }

// The join answer read as JoinInfo, or the reader's error as a service error.
std::expected<orvix_core::store::JoinInfo, std::string> read_join_info(const http::Json& body) {
  auto info = orvix_core::store::deserialize_join_info(body);
  if (!info) return std::unexpected(sentences::logged_unreadable_answer("join", info.error().text()));
  return std::move(*info);
}

}  // namespace

kit::Task<void> finish_call_join(kit::App& app, kit::WeakEntity<Call> call,
                                 std::chrono::seconds delay, Session session, std::string room) {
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
  auto joining = host->request_join(std::move(session), std::move(room));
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
    call.web = effective_web_origin(call.session);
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
