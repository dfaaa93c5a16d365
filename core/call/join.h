// Joining a call: the join request to the service, and how a failed connection is reported.
//
//   http::ServiceResult answer = co_await request_join(client, http_executor, target, room_id,
//   token); store::JoinInfo info = ...read the answer...;  engine.join_room(info);
//
// A failed connection reaches the desktop as `ConnectFailed` with a message that begins
// "connect failed: " and a flag that says whether joining again may help. Pure apart from
// `request_join`, which runs the request on the service client's runtime.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/call/engine_event.h"
#include "core/http/service_client.h"
#include "core/http/service_request.h"
#include "platform/livekit/error.h"

namespace orvix_core::call {

// Why a call task ended early: the error and its causes, outermost first, and the room
// client's error when the room client failed.
struct CallError {
  std::vector<std::string> chain;
  std::optional<livekit::Error> room_error;

  static CallError from_room(livekit::Error error) { return {{error.message}, std::move(error)}; }
};

// Whether joining again makes sense after `error`.
[[nodiscard]] bool retry_after_connect_failure(const CallError& error);

[[nodiscard]] event::ConnectFailed connect_failed_event(const CallError& error);

// "POST" "/join" with the body {"room": room_id}; transport failures are tried again and the
// request ends when its waiter goes. Builds only; sends nothing.
[[nodiscard]] http::ServiceRequest join_request(http::ServiceTarget target,
                                                const std::string& room_id,
                                                std::optional<std::string> token);

// Sends the join request through `client`, on `http_executor`, and yields the answer's JSON
// value, or the service client's error. Touches no engine state.
[[nodiscard]] runtime::Awaitable<http::ServiceResult> request_join(
    http::ServiceClient& client, runtime::asio::any_io_executor http_executor,
    http::ServiceTarget target, std::string room_id, std::optional<std::string> token);

}  // namespace orvix_core::call
