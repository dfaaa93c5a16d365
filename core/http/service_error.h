// The errors of the service client: one value per failed request, whose concrete kind callers
// test (never its text).
//
//   if (const auto* refused = error.as<RequestError>(); refused && refused->status == 401) ...
//   show(error.text());
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/http/transport_error.h"

namespace orvix_core::http {

// An answer with a status outside 200-299.
struct RequestError {
  uint16_t status = 0;
  std::string message;  // the answer's "error" text, or "Request failed (404 Not Found)"

  [[nodiscard]] std::string debug_string() const;
};

// No origin of the failover pair is healthy.
struct Unreachable {
  static constexpr std::string_view kText = "Can't reach Orvix";
  // Why the last health check failed, when it got no answer (refused, a refused certificate).
  std::optional<TransportError> cause;
};

// The method name is not a valid HTTP token.
struct InvalidMethod {};

// The HTTP runtime or client could not start, or the request task ended abnormally.
struct StartError {
  std::string text;
};

class ServiceError {
 public:
  using Kind = std::variant<RequestError, Unreachable, TransportError, InvalidMethod, StartError>;

  ServiceError(Kind kind) : kind_(std::move(kind)) {}  // NOLINT: implicit from each kind

  // The text shown to the user.
  [[nodiscard]] std::string text() const;
  // The record with its fields, for logs and test failures (never holds a token).
  [[nodiscard]] std::string debug_string() const;

  template <class T>
  [[nodiscard]] const T* as() const {
    return std::get_if<T>(&kind_);
  }
  [[nodiscard]] const Kind& kind() const { return kind_; }

 private:
  Kind kind_;
};

using Json = nlohmann::ordered_json;
using ServiceResult = std::expected<Json, ServiceError>;

}  // namespace orvix_core::http
