// Service requests awaited from main-thread kit tasks.
//
// Usage (inside a kit::Task on the main thread):
//   ServiceResult answer = co_await service_call(app.executor(), std::move(request));
//
// The request starts at once (two made one after the other run together) and runs on the
// process's "orvix-http" runtime with its service client; the answer
// comes back through the kit executor and the task resumes on the main thread. When the
// awaiting task is dropped first, the exchange runs to its end and its answer is dropped.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>

#include "core/http/service_error.h"
#include "core/http/service_request.h"
#include "platform/kit/executor.h"
#include "platform/kit/task.h"

namespace orvix_desktop::account {

using orvix_core::http::ServiceError;
using orvix_core::http::ServiceRequest;
using orvix_core::http::ServiceResult;

// One exchange, started when made; awaiting it gives its answer (at once when it is in).
class ServiceCall {
 public:
  ServiceCall(kit::Executor& executor, ServiceRequest request);
  ServiceCall(ServiceCall&&) noexcept = default;
  bool await_ready() const noexcept { return state_->answer.has_value(); }
  void await_suspend(std::coroutine_handle<> h);
  ServiceResult await_resume() { return std::move(*state_->answer); }

  // Main-thread state shared with the answer's delivery.
  struct State {
    std::optional<ServiceResult> answer;
    std::shared_ptr<kit::detail::TaskState> task;
    std::coroutine_handle<> waiter;
  };

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Exchanges whose answer has not been handed to the main thread yet. Whoever destroys the
// executor (tests) first runs it until this is 0, so that no answer is posted to it afterwards.
[[nodiscard]] std::size_t service_calls_in_flight();

// From now on answers are dropped on the HTTP runtime instead of being posted to the main
// thread: the program is quitting and its executor is about to go.
void stop_service_call_delivery();

[[nodiscard]] inline ServiceCall service_call(kit::Executor& executor, ServiceRequest request) {
  return ServiceCall(executor, std::move(request));
}

}  // namespace orvix_desktop::account
