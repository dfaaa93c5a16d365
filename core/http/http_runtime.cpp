#include "core/http/http_runtime.h"

#include <chrono>
#include <thread>
#include <utility>

namespace orvix_core::http {
namespace {

// How long the end waits for aborted requests to answer (an exchange ends at its next waiting
// point, at once in practice).
constexpr std::chrono::seconds kEndWait{5};

}  // namespace

HttpRuntime::HttpRuntime(HttpRuntimeOptions options)
    : origins_(std::move(options.origins)),
      client_(std::move(options.client), origins_.get()),
      runtime_view_(std::unexpected(std::string("not started"))) {
  auto started = runtime::Runtime::start({.name = "orvix-http", .workers = 2});
  if (!started) {
    runtime_view_ = std::unexpected(std::move(started.error()));
    return;
  }
  runtime_ = std::move(*started);
  runtime_view_ = runtime_.get();
  exchanges_.emplace(runtime_->executor());
}

HttpRuntime::~HttpRuntime() {
  if (!runtime_) return;
  // Ended while the runtime still runs: a task destroyed by the shutdown while another task of
  // it awaits its end would wake a waiter that is gone. Once a request has answered, what is
  // left of its tasks wakes no one.
  exchanges_->close();
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  while (in_flight_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  runtime_->shutdown();
}

runtime::Awaitable<ServiceResult> HttpRuntime::exchange(ServiceRequest request) {
  const bool abort_on_drop = request.abort_on_drop;
  auto task = exchanges_->spawn(client_.send_with_failover(std::move(request)));
  co_return co_await await_service_task(std::move(task), abort_on_drop);
}

runtime::Work<ServiceResult> HttpRuntime::service_request_work(ServiceRequest request) {
  if (!runtime_view_) {
    return runtime::Work<ServiceResult>::ready(
        std::unexpected(ServiceError(StartError{runtime_view_.error()})));
  }
  auto work =
      runtime::work_on((*runtime_view_)->executor(), exchange(std::move(request)),
                       [](runtime::TaskResult<ServiceResult> result) -> ServiceResult {
                         if (!result) {
                           return std::unexpected(ServiceError(StartError{result.error().text}));
                         }
                         return std::move(*result);
                       });
  // Counted from its start to its answer (given once, also when its task goes unanswered).
  return runtime::Work<ServiceResult>(
      [this, work = std::move(work)](runtime::Work<ServiceResult>::Reply reply) mutable {
        ++in_flight_;
        return std::move(work).start([this, reply = std::move(reply)](ServiceResult result) {
          reply(std::move(result));
          --in_flight_;
        });
      });
}

}  // namespace orvix_core::http
