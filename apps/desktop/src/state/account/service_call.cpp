#include "apps/desktop/src/state/account/service_call.h"

#include <atomic>
#include <mutex>

#include "core/http/service_client.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace orvix_desktop::account {
namespace {

std::atomic<std::size_t> in_flight{0};
// Guards the posting of answers against the executor's end (see stop_service_call_delivery).
std::mutex delivery_mutex;
bool delivery_stopped = false;  // guarded by delivery_mutex

// On the main thread: keeps the answer and resumes its waiter, if one waits already.
void deliver(const std::shared_ptr<ServiceCall::State>& state,
             std::shared_ptr<ServiceResult> answer) {
  --in_flight;
  state->answer.emplace(std::move(*answer));
  if (state->waiter) kit::detail::resume_task(state->task, state->waiter);
}

// Runs on the HTTP runtime: awaits the exchange, then hands the answer to the main thread.
orvix_core::runtime::Awaitable<void> exchange(ServiceRequest request, kit::Executor& executor,
                                              std::shared_ptr<ServiceCall::State> state) {
  // A named exchange, awaited on its own: g++ 12 mishandles temporaries that live across a
  // suspension.
  auto sent = orvix_core::http::spawn_on_http_runtime(std::move(request));
  ServiceResult result = co_await std::move(sent);
  auto answer = std::make_shared<ServiceResult>(std::move(result));
  std::lock_guard lock(delivery_mutex);
  if (delivery_stopped) {
    --in_flight;
    co_return;
  }
  executor.post([state = std::move(state), answer = std::move(answer)] { deliver(state, answer); });
}

}  // namespace

std::size_t service_calls_in_flight() { return in_flight.load(); }

void stop_service_call_delivery() {
  std::lock_guard lock(delivery_mutex);
  delivery_stopped = true;
}

ServiceCall::ServiceCall(kit::Executor& executor, ServiceRequest request) {
  ++in_flight;
  const auto& runtime = orvix_core::http::init_http_runtime();
  if (!runtime) {
    auto answer = std::make_shared<ServiceResult>(
        std::unexpected(ServiceError(orvix_core::http::StartError{runtime.error()})));
    executor.post([state = state_, answer] { deliver(state, answer); });
    return;
  }
  (void)(*runtime)->spawn(exchange(std::move(request), executor, state_));
}

void ServiceCall::await_suspend(std::coroutine_handle<> h) {
  state_->task = kit::detail::running_task();
  state_->waiter = h;
}

}  // namespace orvix_desktop::account
