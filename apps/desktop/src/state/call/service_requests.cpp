#include "apps/desktop/src/state/call/service_requests.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/call/join.h"
#include "core/http/service_client.h"
#include "core/runtime/asio.h"

namespace orvix_desktop::call {
namespace {

namespace http = orvix_core::http;

// Runs the request on the HTTP runtime and resumes the awaiting kit task on the main thread.
class HttpRuntimeAwaiter {
 public:
  HttpRuntimeAwaiter(kit::Executor& executor, http::ServiceRequest request)
      : executor_(executor), request_(std::move(request)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    // Only a weak hold on the waiting task: once it is gone (its Call dropped, the program
    // ending), the answer is dropped here and nothing is posted to the main thread.
    auto resume = [slot = slot_, &executor = executor_,
                   weak = std::weak_ptr<kit::detail::TaskState>(kit::detail::running_task()),
                   h](http::ServiceResult result) mutable {
      auto task = weak.lock();
      if (!task) return;
      slot->emplace(std::move(result));
      executor.post([task = std::move(task), h] { kit::detail::resume_task(task, h); });
    };
    const auto& runtime = http::init_http_runtime();
    if (!runtime) {
      resume(std::unexpected(http::ServiceError(http::StartError{runtime.error()})));
      return;
    }
    orvix_core::runtime::asio::co_spawn(
        (*runtime)->executor(), http::spawn_on_http_runtime(std::move(request_)),
        [resume = std::move(resume)](std::exception_ptr error, http::ServiceResult result) mutable {
          if (error) {
            result = std::unexpected(
                http::ServiceError(http::StartError{"the request ended abnormally"}));
          }
          resume(std::move(result));
        });
  }
  http::ServiceResult await_resume() { return std::move(**slot_); }

 private:
  kit::Executor& executor_;
  http::ServiceRequest request_;
  std::shared_ptr<std::optional<http::ServiceResult>> slot_ =
      std::make_shared<std::optional<http::ServiceResult>>();
};

}  // namespace

kit::Task<http::ServiceResult> request_join_on_service(Session session, std::string room) {
  auto target = targets_failover_pair(session.server) ? http::ServiceTarget::failover()
                                                      : http::ServiceTarget::server(session.server);
  auto request = orvix_core::call::join_request(std::move(target), room,
                                                session.token.value_or(std::string()));
  // A named awaiter, awaited on its own: g++ 12 mishandles temporaries across a suspension.
  HttpRuntimeAwaiter exchange(*kit::current_executor(), std::move(request));
  http::ServiceResult result = co_await exchange;
  co_return result;
}

kit::Task<http::ServiceResult> post_on_service(Session session, std::string path, http::Json body) {
  auto request = service_request_for_server(session.server, session.token, std::move(path),
                                            std::move(body), "POST");
  HttpRuntimeAwaiter exchange(*kit::current_executor(), std::move(request));
  http::ServiceResult result = co_await exchange;
  co_return result;
}

}  // namespace orvix_desktop::call
