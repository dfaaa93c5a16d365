// Runtime: an io_context run by N named worker threads, with a named pool of threads for work
// that blocks. Tasks are spawned on `executor()`; `run_blocking` moves a blocking call to the
// pool and resumes the awaiting task on its own executor with the result.
//
// Ownership: the creator owns the runtime. Destruction (or `shutdown()`) stops both contexts and
// joins their threads; it must not run on one of them. Unfinished tasks are destroyed with the
// context and report cancellation to their joiners.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/asio.h"
#include "core/runtime/task.h"

namespace orvix_core::runtime {

struct RuntimeOptions {
  std::string name;  // worker thread name, at most 15 characters
  int workers = 1;
  std::string blocking_name;  // pool thread name; empty: no pool
  int blocking_threads = 0;
};

class Runtime {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<Runtime>, std::string> start(
      RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }
  const RuntimeOptions& options() const { return options_; }

  template <class T>
  JoinHandle<T> spawn(Awaitable<T> body) {
    return runtime::spawn(executor(), std::move(body));
  }

  // Stops the contexts and joins every thread. Idempotent.
  void shutdown();

 private:
  explicit Runtime(RuntimeOptions options);

  const RuntimeOptions options_;
  asio::io_context io_;
  asio::io_context blocking_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> io_work_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> blocking_work_;
  std::vector<std::thread> threads_;
};

// Names the calling thread (cut to 15 bytes).
void set_current_thread_name(const std::string& name);
[[nodiscard]] std::string current_thread_name();

// Runs `fn` on `pool` and completes with its result on the awaiting task's executor. An
// exception thrown by `fn` becomes a Failed error.
template <class F, class R = std::invoke_result_t<F>>
Awaitable<TaskResult<R>> run_blocking(asio::any_io_executor pool, F fn) {
  auto state = detail::make_task_state<R>();
  asio::post(pool, [state, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        state->finish({});
      } else {
        state->finish(fn());
      }
    } catch (...) {
      state->finish(std::unexpected(detail::error_from_exception(std::current_exception(), false)));
    }
  });
  co_return co_await JoinHandle<R>(state).join();
}

}  // namespace orvix_core::runtime
