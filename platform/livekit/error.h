// Errors of the room client, as values.
//
// The kinds are the ones a caller's retry rules need: a server that cannot be
// reached or timed out is worth another try, a refused join (HTTP status 401 or
// 403) is not. Error texts are short lower-case sentences and never carry the
// access token.
#pragma once

#include "platform/livekit/types.h"

#include <expected>
#include <optional>
#include <string>

namespace livekit {

enum class ErrorKind {
  Unreachable,      // no connection to the server (DNS, TCP, TLS, socket lost)
  Timeout,          // the server did not answer in time
  Refused,          // the server refused the join; `status` holds the HTTP status
  NotAllowed,       // the server refused a request (permission, limits)
  Protocol,         // the server sent something we cannot read
  Closed,           // the room is closed or was never connected
  InvalidArgument,  // the caller passed something the protocol cannot carry
  Internal,         // a fault of our own or of the media bridge
};

struct Error {
  ErrorKind kind = ErrorKind::Internal;
  std::string message{};
  // HTTP status of a refused join.
  std::optional<int> status{};
  // The server's reason when it answered the join with a leave that ends the
  // session (action DISCONNECT).
  std::optional<DisconnectReason> leave_reason{};
  // The server's certificate was refused (an authority this computer does not trust, expired,
  // or made out to another name): another try fails the same way until the trust changes.
  bool certificate_refused = false;

  // True when the server turned the credentials down: another try with the
  // same token will not help.
  [[nodiscard]] bool is_auth_refusal() const {
    return kind == ErrorKind::Refused && status && (*status == 401 || *status == 403);
  }
};

template <typename T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> make_error(ErrorKind kind, std::string message,
                                                       std::optional<int> status = std::nullopt) {
  return std::unexpected(Error{kind, std::move(message), status});
}

// What every operation on a room that has closed (or never connected) answers.
[[nodiscard]] inline Error closed_room_error() {
  return Error{ErrorKind::Closed, "the room is closed"};
}

}  // namespace livekit
