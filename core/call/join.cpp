#include "core/call/join.h"

namespace orvix_core::call {

bool retry_after_connect_failure(const CallError& error) {
  if (!error.room_error) return false;  // not the room client's connection failure
  const livekit::Error& room = *error.room_error;
  // Trust does not change between tries: the person is told at once.
  if (room.certificate_refused) return false;
  switch (room.kind) {
    case livekit::ErrorKind::InvalidArgument:  // address or token the client cannot use
    case livekit::ErrorKind::NotAllowed:
      return false;
    case livekit::ErrorKind::Refused:
      // Without a status the server told us to leave; a client error is final unless it
      // asks us to come back later.
      if (!room.status) return false;
      if (*room.status >= 400 && *room.status < 500) {
        return *room.status == 408 || *room.status == 429;
      }
      return true;
    case livekit::ErrorKind::Unreachable:
    case livekit::ErrorKind::Timeout:
    case livekit::ErrorKind::Protocol:
    case livekit::ErrorKind::Closed:
    case livekit::ErrorKind::Internal:
      return true;
  }
  return true;
}

event::ConnectFailed connect_failed_event(const CallError& error) {
  std::string message = "connect failed: ";
  for (std::size_t i = 0; i < error.chain.size(); ++i) {
    if (i > 0) message += ": ";
    message += error.chain[i];
  }
  std::optional<livekit::ErrorKind> room_kind;
  if (error.room_error) room_kind = error.room_error->kind;
  return {std::move(message), retry_after_connect_failure(error), room_kind,
          error.room_error && error.room_error->certificate_refused};
}

http::ServiceRequest join_request(http::ServiceTarget target, const std::string& room_id,
                                  std::optional<std::string> token) {
  http::Json body = http::Json::object();
  body["room"] = room_id;
  return http::ServiceRequest::create(std::move(target), std::move(token), "/join", std::move(body),
                                      "POST", /*retry=*/true,
                                      /*abort_on_drop=*/true);
}

runtime::Awaitable<http::ServiceResult> request_join(http::ServiceClient& client,
                                                     runtime::asio::any_io_executor http_executor,
                                                     http::ServiceTarget target,
                                                     std::string room_id,
                                                     std::optional<std::string> token) {
  auto request = join_request(std::move(target), room_id, std::move(token));
  auto sending = http::run_service_request(client, std::move(http_executor), std::move(request));
  co_return co_await std::move(sending);
}

}  // namespace orvix_core::call
