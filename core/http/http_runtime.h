// HttpRuntime: the HTTP side of one program run: the "orvix-http" runtime (two workers), the
// service client with its failover pair, and the count of requests still running there.
//
//   http::HttpRuntime http({.client = {.ca_pem = pem}, .origins = origins});
//   kit::await_on(executor, http.service_request_work(std::move(request)), kit::WhenGone::abort);
//
// Ownership: its maker owns it (the desktop's App, a test) and it ends with its owner: the
// destructor aborts the requests still running (each answers as cancelled), waits a moment for
// them to end, shuts the runtime down, then lets the clients go, whose transfer threads stop with
// them. It must not be
// destroyed on one of its own workers. A runtime that could not start is kept as its error: every
// request then answers with a StartError. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/http/service_client.h"
#include "core/http/service_origins.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
#include "core/runtime/work.h"

namespace orvix_core::http {

struct HttpRuntimeOptions {
  ServiceClientConfig client;
  // The service's two origins and their failover state when failover is on; null when off.
  std::shared_ptr<ServiceOrigins> origins;
};

class HttpRuntime {
 public:
  explicit HttpRuntime(HttpRuntimeOptions options = {});
  ~HttpRuntime();
  HttpRuntime(const HttpRuntime&) = delete;
  HttpRuntime& operator=(const HttpRuntime&) = delete;

  // The runtime, or why it could not start.
  [[nodiscard]] const std::expected<runtime::Runtime*, std::string>& runtime() const {
    return runtime_view_;
  }
  // The failover pair with its state, or null when failover is off.
  [[nodiscard]] ServiceOrigins* origins() const { return origins_.get(); }
  [[nodiscard]] ServiceClient& client() { return client_; }

  // `request` as work on this runtime with its service client, for a caller outside the runtime
  // (a main-thread task awaits it with kit::await_on). Aborting it ends the exchange too when the
  // request is made to be aborted on drop; otherwise the exchange runs to its end.
  [[nodiscard]] runtime::Work<ServiceResult> service_request_work(ServiceRequest request);

  // Requests started here that have not answered yet.
  [[nodiscard]] std::size_t requests_in_flight() const { return in_flight_.load(); }

 private:
  runtime::Awaitable<ServiceResult> exchange(ServiceRequest request);

  const std::shared_ptr<ServiceOrigins> origins_;
  ServiceClient client_;
  std::atomic<std::size_t> in_flight_{0};
  // Last: shut down, and its tasks gone, before the client and the counter they use.
  std::unique_ptr<runtime::Runtime> runtime_;
  std::expected<runtime::Runtime*, std::string> runtime_view_;
  // The exchanges themselves, apart from their waiters (a request not aborted on drop outlives
  // its waiter); aborted together at the end.
  std::optional<runtime::TaskSet> exchanges_;
};

}  // namespace orvix_core::http
