/*
 * Bridges two threads: a request runs as a coroutine on the HTTP runtime while a main-thread task
 * waits for it. Both sides share one Exchange; the runtime side posts its result to the executor,
 * and deliver then stores it and resumes the waiter on the main thread. When the awaiter is
 * destroyed first, it marks the Exchange as gone, and a late result is dropped.
 */
#include "apps/desktop/src/summaries/provider_request.h"

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

#include "core/http/service_client.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace orvix_desktop::summaries {
namespace {

namespace summarize = orvix_core::summarize;
namespace runtime = orvix_core::runtime;
using Result = summarize::LlmResult<summarize::Summary>;

// Shared by the request on the runtime and the waiting task on the main thread.
struct Exchange {
  explicit Exchange(kit::Executor& e) : executor(e) {}
  kit::Executor& executor;
  std::mutex mutex;
  bool gone = false;  // guarded by mutex; set on the main thread when the waiter is dropped
  // Main thread only:
  std::optional<Result> answer;
  std::shared_ptr<kit::detail::TaskState> task;
  std::coroutine_handle<> waiter;
};

void deliver(const std::shared_ptr<Exchange>& exchange, Result result) {
  {
    // The lock covers just the flag and is released before the waiter resumes, because the resumed
    // task may destroy the awaiter, whose destructor takes the same mutex.
    std::lock_guard lock(exchange->mutex);
    if (exchange->gone) return;
  }
  exchange->answer.emplace(std::move(result));
  if (exchange->waiter) kit::detail::resume_task(exchange->task, exchange->waiter);
}

// The arguments are taken by value so that the coroutine's frame owns them while the request runs.
runtime::Awaitable<void> send(std::shared_ptr<Exchange> exchange,
                              summarize::ProviderConnection connection,
                              summarize::SummaryPrompt prompt) {
  const auto& client = summarize::init_summary_http_client();
  // Starts as an error because a Result needs some value; both branches below overwrite it. Behind
  // a shared pointer, the posted callable can carry it by copying the pointer.
  auto result = std::make_shared<Result>(std::unexpected(summarize::LlmError(std::string())));
  if (!client) {
    *result = std::unexpected(summarize::LlmError(client.error()));
  } else {
    *result = co_await summarize::summarize_transcript(
        **client, std::move(connection), std::move(prompt.system), std::move(prompt.user));
  }
  // Held across the post as well: the awaiter's destructor has to wait for it, so the waiter
  // cannot vanish between the check and the use of the executor.
  std::lock_guard lock(exchange->mutex);
  if (exchange->gone) co_return;
  exchange->executor.post([exchange, result] { deliver(exchange, std::move(*result)); });
}

class RequestAwaiter {
 public:
  RequestAwaiter(kit::Executor& executor, summarize::ProviderConnection connection,
                 summarize::SummaryPrompt prompt)
      : exchange_(std::make_shared<Exchange>(executor)) {
    const auto& http = orvix_core::http::init_http_runtime();
    if (!http) {
      // With an answer stored up front, await_ready is true and the task goes on without
      // suspending.
      exchange_->answer.emplace(std::unexpected(summarize::LlmError(http.error())));
      return;
    }
    handle_.emplace((*http)->spawn(send(exchange_, std::move(connection), std::move(prompt))));
  }
  // A copy would share the Exchange, and its destructor would mark the request as gone for both.
  RequestAwaiter(const RequestAwaiter&) = delete;
  ~RequestAwaiter() {
    {
      std::lock_guard lock(exchange_->mutex);
      exchange_->gone = true;
    }
    // An answer already present means that the request has finished or was never started, so there
    // is nothing to abort.
    if (handle_ && !exchange_->answer) handle_->abort();
  }
  bool await_ready() const noexcept { return exchange_->answer.has_value(); }
  void await_suspend(std::coroutine_handle<> h) {
    exchange_->task = kit::detail::running_task();
    exchange_->waiter = h;
  }
  Result await_resume() { return std::move(*exchange_->answer); }

 private:
  std::shared_ptr<Exchange> exchange_;
  std::optional<runtime::JoinHandle<void>> handle_;
};

kit::Task<Result> request(kit::Executor& executor, summarize::ProviderConnection connection,
                          summarize::SummaryPrompt prompt) {
  co_return co_await RequestAwaiter(executor, std::move(connection), std::move(prompt));
}

}  // namespace

SummarizeFn make_http_summarizer(kit::Executor& executor) {
  // The executor is captured by reference, so it must outlive the returned function and the
  // requests made with it.
  return [&executor](summarize::ProviderConnection connection, summarize::SummaryPrompt prompt) {
    return request(executor, std::move(connection), std::move(prompt));
  };
}

}  // namespace orvix_desktop::summaries
