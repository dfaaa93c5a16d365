#include "apps/desktop/src/state/summaries/provider_request.h"

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

#include "core/http/service_client.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/summarize/listing.h"

namespace orvix_desktop::summaries {
namespace {

namespace summarize = orvix_core::summarize;
namespace runtime = orvix_core::runtime;

// Shared by the request on the runtime and the waiting task on the main thread.
template <class Result>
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

template <class Result>
void deliver(const std::shared_ptr<Exchange<Result>>& exchange, Result result) {
  {
    std::lock_guard lock(exchange->mutex);
    if (exchange->gone) return;
  }
  exchange->answer.emplace(std::move(result));
  if (exchange->waiter) kit::detail::resume_task(exchange->task, exchange->waiter);
}

// `make(client)` gives the request's awaitable; it runs with the process's provider client.
template <class Result, class Make>
runtime::Awaitable<void> send(std::shared_ptr<Exchange<Result>> exchange, Make make) {
  const auto& client = summarize::init_summary_http_client();
  auto result = std::make_shared<Result>(std::unexpected(summarize::LlmError(std::string())));
  if (!client) {
    *result = std::unexpected(summarize::LlmError(client.error()));
  } else {
    auto request = make(**client);
    *result = co_await std::move(request);
  }
  std::lock_guard lock(exchange->mutex);
  if (exchange->gone) co_return;
  exchange->executor.post([exchange, result] { deliver(exchange, std::move(*result)); });
}

template <class Result>
class RequestAwaiter {
 public:
  template <class Make>
  RequestAwaiter(kit::Executor& executor, Make make)
      : exchange_(std::make_shared<Exchange<Result>>(executor)) {
    const auto& http = orvix_core::http::init_http_runtime();
    if (!http) {
      exchange_->answer.emplace(std::unexpected(summarize::LlmError(http.error())));
      return;
    }
    handle_.emplace((*http)->spawn(send<Result>(exchange_, std::move(make))));
  }
  RequestAwaiter(const RequestAwaiter&) = delete;
  ~RequestAwaiter() {
    {
      std::lock_guard lock(exchange_->mutex);
      exchange_->gone = true;
    }
    if (handle_ && !exchange_->answer) handle_->abort();
  }
  bool await_ready() const noexcept { return exchange_->answer.has_value(); }
  void await_suspend(std::coroutine_handle<> h) {
    exchange_->task = kit::detail::running_task();
    exchange_->waiter = h;
  }
  Result await_resume() { return std::move(*exchange_->answer); }

 private:
  std::shared_ptr<Exchange<Result>> exchange_;
  std::optional<runtime::JoinHandle<void>> handle_;
};

template <class Result, class Make>
kit::Task<Result> request(kit::Executor& executor, Make make) {
  RequestAwaiter<Result> awaiter(executor, std::move(make));
  co_return co_await awaiter;
}

}  // namespace

SummarizeFn make_http_summarizer(kit::Executor& executor) {
  return [&executor](summarize::ProviderConnection connection, summarize::SummaryPrompt prompt) {
    auto make = [connection = std::move(connection),
                 prompt = std::move(prompt)](summarize::ProviderClient& client) mutable {
      return summarize::summarize_transcript(client, std::move(connection),
                                             std::move(prompt.system), std::move(prompt.user));
    };
    return request<summarize::LlmResult<summarize::Summary>>(executor, std::move(make));
  };
}

ListModelsFn make_http_lister(kit::Executor& executor) {
  return [&executor](summarize::ProviderConnection connection) {
    auto make = [connection = std::move(connection)](summarize::ProviderClient& client) mutable {
      return summarize::list_models(client, std::move(connection));
    };
    return request<summarize::LlmResult<std::vector<summarize::ListedModel>>>(executor,
                                                                              std::move(make));
  };
}

ProbeModelFn make_http_prober(kit::Executor& executor) {
  return [&executor](summarize::ProviderConnection connection) {
    auto make = [connection = std::move(connection)](summarize::ProviderClient& client) mutable {
      return summarize::probe_model(client, std::move(connection));
    };
    return request<summarize::LlmResult<void>>(executor, std::move(make));
  };
}

}  // namespace orvix_desktop::summaries
