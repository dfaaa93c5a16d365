// ServiceRequest: one request to the service, built by its caller and awaited once through the
// service client (core/http/service_client.h). Its texts are owned copies, so the caller's
// session may change while it runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/http/service_error.h"

namespace orvix_core::http {

// Where a request goes: the failover pair of the process, or one explicit server address.
class ServiceTarget {
 public:
  static ServiceTarget failover() { return ServiceTarget(std::nullopt); }
  static ServiceTarget server(std::string address) { return ServiceTarget(std::move(address)); }

  [[nodiscard]] bool is_failover() const { return !address_; }
  // The explicit server address, trailing "/" included. Only for server targets.
  [[nodiscard]] const std::string& address() const { return *address_; }

 private:
  explicit ServiceTarget(std::optional<std::string> address) : address_(std::move(address)) {}
  std::optional<std::string> address_;
};

struct ServiceRequest {
  // Never fails: a method name that is not a valid HTTP token fails when the request is sent.
  static ServiceRequest create(ServiceTarget target, std::optional<std::string> token,
                               std::string path, std::optional<Json> body, std::string_view method,
                               bool retry, bool abort_on_drop);

  ServiceTarget target;
  std::optional<std::string> token;  // bearer token; never logged or shown
  std::string path;                  // after "/api", beginning with "/"
  std::optional<Json> body;
  std::optional<std::string> method;  // nullopt: the name was not a valid token
  // Transport failures are tried again; in failover mode also resending and waiting out pauses.
  bool retry = false;
  // The request task is aborted when its waiter goes away before the answer.
  bool abort_on_drop = false;
  // A caller that expects no answer body takes an empty 2xx answer as success (JSON null).
  bool expects_body = true;
};

// True when `name` is a valid HTTP method token.
[[nodiscard]] bool is_http_token(std::string_view name);

// `id` percent-encoded as one path segment: every byte but A-Z a-z 0-9 - . _ ~ is escaped.
[[nodiscard]] std::string encode_path_segment(std::string_view id);

}  // namespace orvix_core::http
