/*
 * Turns one HTTP exchange into something a main-thread task can co_await. await_suspend starts the
 * exchange on the HTTP runtime, the exchange fills the shared slot, and a job posted to the
 * executor resumes the task, whose await_resume moves the answer out.
 */
#include "apps/desktop/src/account/service_call.h"

#include "core/http/service_client.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace orvix_desktop::account {
namespace {

using Slot = std::shared_ptr<std::optional<ServiceResult>>;

// Runs on the HTTP runtime: awaits the exchange, then hands the answer to the main thread.
orvix_core::runtime::Awaitable<void> exchange(ServiceRequest request, Slot slot,
                                              kit::Executor& executor,
                                              std::shared_ptr<kit::detail::TaskState> task,
                                              std::coroutine_handle<> h) {
  ServiceResult answer = co_await orvix_core::http::spawn_on_http_runtime(std::move(request));
  // Must come before the post: the resumed task dereferences the slot without checking it.
  slot->emplace(std::move(answer));
  executor.post([task = std::move(task), h] { kit::detail::resume_task(task, h); });
}

}  // namespace

// Moves request_ away, so a ServiceCall can be awaited only once.
void ServiceCall::await_suspend(std::coroutine_handle<> h) {
  auto task = kit::detail::running_task();
  const auto& runtime = orvix_core::http::init_http_runtime();
  // A runtime that failed to start yields an ordinary error answer, delivered through the executor
  // like any other.
  if (!runtime) {
    slot_->emplace(std::unexpected(ServiceError(orvix_core::http::StartError{runtime.error()})));
    executor_.post([task = std::move(task), h] { kit::detail::resume_task(task, h); });
    return;
  }
  (void)(*runtime)->spawn(exchange(std::move(request_), slot_, executor_, std::move(task), h));
}

}  // namespace orvix_desktop::account
