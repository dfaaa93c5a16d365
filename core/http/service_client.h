// ServiceClient: sends ServiceRequests to the service, to one explicit server or to the
// failover pair (core/http/failover.cpp), and turns answers into JSON values or ServiceErrors.
// It writes no log records.
//
//   ServiceClient client(config, &origins);
//   ServiceResult rooms = co_await run_service_request(client, http_executor, request);
//
// Thread-safe: every request runs as its own task on the HTTP runtime; the two HTTP clients
// (explicit-server and failover) are made on first use and shared by all requests. A program run
// has one client, in its HttpRuntime (http_runtime.h); tests make their own with their own
// configuration and clock.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "core/http/http_client.h"
#include "core/http/service_error.h"
#include "core/http/service_origins.h"
#include "core/http/service_request.h"
#include "core/runtime/clock.h"
#include "core/runtime/runtime.h"
#include "core/runtime/work.h"

namespace orvix_core::http {

struct ServiceClientConfig {
  std::string ca_pem;  // trust anchors in PEM for both clients; empty: the system's
  std::chrono::milliseconds total_timeout{std::chrono::seconds(15)};
  std::chrono::milliseconds failover_connect_timeout{std::chrono::seconds(3)};
  std::chrono::milliseconds probe_timeout{std::chrono::seconds(3)};
  // Waits between attempts and the failover windows; null: the real steady clock.
  runtime::SteadyClock* clock = nullptr;
};

class ServiceClient {
 public:
  // `origins` may be null (failover off); it must outlive the client.
  ServiceClient(ServiceClientConfig config, ServiceOrigins* origins);
  ~ServiceClient();

  // The explicit-server client (false) or the failover client (true), or its creation error.
  // Made once; a failed creation is kept.
  const std::expected<std::shared_ptr<HttpClient>, std::string>& http_client(bool failover);

  // The body of the request task: dispatch by target.
  runtime::Awaitable<ServiceResult> send_with_failover(ServiceRequest request);

  // One exchange with `origin`, with the retries of transport failures when `retry` is set.
  runtime::Awaitable<ServiceResult> send_request_with_retry(std::string_view origin,
                                                            const ServiceRequest& request,
                                                            HttpClient& client, bool retry);

  // Background tasks (the return to the primary) use this client, so it must outlive them:
  // shut the runtime down before destroying a client.
  // True when `origins.origin(index)` answers GET /api/health with 200 and exactly "ok".
  // Whether the origin says it is healthy; `why` (when given) gets the failure of a check that
  // got no answer.
  runtime::Awaitable<bool> probe_origin_health(int index,
                                               std::optional<TransportError>* why = nullptr);

  ServiceOrigins* origins() const { return origins_; }
  runtime::SteadyClock& clock() const { return *clock_; }
  const ServiceClientConfig& config() const { return config_; }

 private:
  runtime::Awaitable<ServiceResult> send_failover_loop(ServiceRequest request,
                                                       std::shared_ptr<HttpClient> client);
  runtime::Awaitable<void> restore_primary_origin(runtime::SteadyClock::time_point hold,
                                                  std::shared_ptr<HttpClient> client);

  const ServiceClientConfig config_;
  ServiceOrigins* const origins_;
  runtime::SteadyClock* const clock_;

  struct Slot {
    std::once_flag once;
    std::expected<std::shared_ptr<HttpClient>, std::string> client =
        std::unexpected(std::string("not created"));
  };
  Slot server_slot_;
  Slot failover_slot_;
};

// Spawns `client.send_with_failover(request)` as a task on `executor` and awaits it, as
// await_service_task does.
runtime::Awaitable<ServiceResult> run_service_request(ServiceClient& client,
                                                      runtime::asio::any_io_executor executor,
                                                      ServiceRequest request);

// Awaits `task`, a request's `send_with_failover` spawned where its caller keeps its tasks, and
// gives its answer. With `abort_on_drop`, the task is aborted when the awaiting task is cancelled
// or destroyed before the answer; otherwise it runs to its end and its result is dropped. An
// abnormal end of the task is a StartError with the runtime's description of it.
runtime::Awaitable<ServiceResult> await_service_task(runtime::JoinHandle<ServiceResult> task,
                                                     bool abort_on_drop);

}  // namespace orvix_core::http
