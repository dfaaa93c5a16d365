/*
 * Turns a service request into HTTP exchanges and their answers into JSON or a `ServiceError`.
 * `send_with_failover` refuses a request without a method, picks the HTTP client for the target
 * and hands over to the retry loop or the failover loop. The retry loop builds the HTTP request
 * anew for each attempt and passes an answer to `read_answer`. The functions at the end await this
 * work as a task of its own, tied to its waiter when the request asks for that.
 */
#include "core/http/service_client.h"

#include "core/http/origins.h"
#include "core/http/reason_phrase.h"

namespace orvix_core::http {
namespace {

using namespace std::chrono_literals;

bool is_success(uint16_t status) { return status >= 200 && status <= 299; }

std::optional<Json> parse_json(const std::string& text) {
  auto value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

HttpRequest build_request(std::string_view origin, const ServiceRequest& request) {
  HttpRequest http;
  http.method = *request.method;
  http.url = std::string(trim_trailing_slashes(origin)) + "/api" + request.path;
  http.headers.push_back({"X-Orvix", "1"});
  if (request.token) http.headers.push_back({"Authorization", "Bearer " + *request.token, true});
  if (request.body) {
    http.headers.push_back({"Content-Type", "application/json"});
    http.body = request.body->dump();
  }
  return http;
}

// The service's own text wins: a body {"error":"no room"} gives the message "no room". An empty,
// non-JSON or differently shaped body leaves the standard one.
ServiceError refused(uint16_t status, std::string_view body) {
  std::string message = "Request failed (" + status_text(status) + ")";
  if (const auto value = parse_json(std::string(body)); value && value->is_object()) {
    if (const auto it = value->find("error"); it != value->end() && it->is_string()) {
      message = it->get<std::string>();
    }
  }
  return ServiceError(RequestError{status, std::move(message)});
}

ServiceResult read_answer(const HttpResponse& answer, const ServiceRequest& request) {
  if (is_success(answer.status)) {
    // An empty body passes as JSON null when none is expected; a non-empty one must parse even
    // then.
    if (answer.body.empty() && !request.expects_body) return Json();
    auto value = parse_json(answer.body);
    if (!value) {
      return std::unexpected(ServiceError(
          TransportError{TransportKind::Decode,
                         "could not decode the answer as JSON (" + redact_url(answer.url) + ")",
                         redact_url(answer.url)}));
    }
    return std::move(*value);
  }
  return std::unexpected(refused(answer.status, answer.body));
}

}  // namespace

// `clock_` is chosen from `config_` because `config` has been moved from by then; this relies on
// `config_` being declared before `clock_`.
ServiceClient::ServiceClient(ServiceClientConfig config, ServiceOrigins* origins)
    : config_(std::move(config)),
      origins_(origins),
      clock_(config_.clock != nullptr ? config_.clock : &runtime::real_steady_clock()) {}

ServiceClient::~ServiceClient() = default;

const std::expected<std::shared_ptr<HttpClient>, std::string>& ServiceClient::http_client(
    bool failover) {
  Slot& slot = failover ? failover_slot_ : server_slot_;
  // Requests arriving together on first use wait here until one of them has made the client.
  // Afterwards `slot.client` is not written again, so the returned reference can be read without a
  // lock.
  std::call_once(slot.once, [&] {
    HttpClientOptions options;
    options.total_timeout = config_.total_timeout;
    options.ca_pem = config_.ca_pem;
    if (failover) {
      options.redirects = RedirectPolicy::None;
      options.connect_timeout = config_.failover_connect_timeout;
    }
    slot.client = HttpClient::create(std::move(options));
  });
  return slot.client;
}

runtime::Awaitable<ServiceResult> ServiceClient::send_with_failover(ServiceRequest request) {
  if (!request.method) co_return std::unexpected(ServiceError(InvalidMethod{}));
  if (!request.target.is_failover()) {
    const auto& client = http_client(false);
    if (!client) co_return std::unexpected(ServiceError(StartError{client.error()}));
    // The callee holds `request` and the client by reference; awaiting it here keeps this frame,
    // and so `request`, alive until it ends.
    co_return co_await send_request_with_retry(request.target.address(), request, **client,
                                               request.retry);
  }
  if (origins_ == nullptr) {
    co_return std::unexpected(ServiceError(StartError{"the service has no failover origins"}));
  }
  const auto& client = http_client(true);
  if (!client) co_return std::unexpected(ServiceError(StartError{client.error()}));
  co_return co_await send_failover_loop(std::move(request), *client);
}

runtime::Awaitable<ServiceResult> ServiceClient::send_request_with_retry(
    std::string_view origin, const ServiceRequest& request, HttpClient& client, bool retry) {
  for (int attempt = 1;; ++attempt) {
    auto answer = co_await client.send(build_request(origin, request));
    if (answer) co_return read_answer(*answer, request);
    // A refusal whose body could not be read is still the service's refusal.
    if (answer.error().status >= 300) co_return std::unexpected(refused(answer.error().status, {}));
    const auto kind = answer.error().kind;
    // A refused certificate stays refused: no point in asking again.
    const bool transient =
        (kind == TransportKind::Connect && answer.error().tls != TlsFailure::Certificate) ||
        kind == TransportKind::Timeout;
    // With `retry` the same request may go out three times, after waits of 500 ms and 1000 ms; a
    // third failure is returned at once.
    if (!retry || attempt >= 3 || !transient) {
      co_return std::unexpected(ServiceError(std::move(answer.error())));
    }
    co_await clock_->sleep_for(attempt * 500ms);
  }
}

runtime::Awaitable<ServiceResult> run_service_request(ServiceClient& client,
                                                      runtime::asio::any_io_executor executor,
                                                      ServiceRequest request) {
  // Read before the move, which takes the contents of `request`.
  const bool abort_on_drop = request.abort_on_drop;
  auto task = runtime::spawn(executor, client.send_with_failover(std::move(request)));
  co_return co_await await_service_task(std::move(task), abort_on_drop);
}

runtime::Awaitable<ServiceResult> await_service_task(runtime::JoinHandle<ServiceResult> task,
                                                     bool abort_on_drop) {
  std::optional<runtime::AbortOnDrop> guard;
  // If this coroutine is destroyed while it waits in `join`, the guard goes with its frame and
  // aborts the task.
  if (abort_on_drop) guard.emplace(task.abort_handle());
  auto result = co_await task.join();
  if (guard) guard->release();
  if (!result) co_return std::unexpected(ServiceError(StartError{result.error().text}));
  co_return std::move(*result);
}

}  // namespace orvix_core::http
