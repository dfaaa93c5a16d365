// Service requests awaited from main-thread kit tasks.
//
// Usage (inside a kit::Task on the main thread):
//   ServiceResult answer = co_await service_call(app.executor(), std::move(request));
//
// The request runs on the process's "orvix-http" runtime with its service client; the answer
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

class ServiceCall {
 public:
  ServiceCall(kit::Executor& executor, ServiceRequest request)
      : executor_(executor), request_(std::move(request)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  ServiceResult await_resume() { return std::move(**slot_); }

 private:
  kit::Executor& executor_;
  ServiceRequest request_;
  std::shared_ptr<std::optional<ServiceResult>> slot_ =
      std::make_shared<std::optional<ServiceResult>>();
};

[[nodiscard]] inline ServiceCall service_call(kit::Executor& executor, ServiceRequest request) {
  return ServiceCall(executor, std::move(request));
}

}  // namespace orvix_desktop::account
