/*
 * Runs two io_contexts, `io_` and `blocking_`, on named threads. Work guards keep the contexts
 * running while idle, until `shutdown` drops the guards, stops both contexts and joins the
 * threads. A failed start and the destructor both go through `shutdown`, which finds nothing left
 * to do when called again.
 */
#include "core/runtime/runtime.h"

#include <pthread.h>

#include <array>
#include <system_error>

namespace orvix_core::runtime {

void set_current_thread_name(const std::string& name) {
  // Linux takes at most 15 bytes plus the terminator and refuses a longer name rather than cutting
  // it.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_thread_name() {
  std::array<char, 16> name{};
  pthread_getname_np(pthread_self(), name.data(), name.size());
  return name.data();
}

Runtime::Runtime(RuntimeOptions options)
    : options_(std::move(options)),
      io_(std::max(1, options_.workers)),
      blocking_(std::max(1, options_.blocking_threads)) {}

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::start(RuntimeOptions options) {
  std::unique_ptr<Runtime> runtime(new Runtime(std::move(options)));
  // The guards come before the threads: run() returns at once on a context without work.
  runtime->io_work_.emplace(runtime->io_.get_executor());
  runtime->blocking_work_.emplace(runtime->blocking_.get_executor());
  const auto run = [](asio::io_context& io, std::string name) {
    return [&io, name = std::move(name)] {
      set_current_thread_name(name);
      io.run();
    };
  };
  try {
    for (int i = 0; i < std::max(1, runtime->options_.workers); ++i) {
      runtime->threads_.emplace_back(run(runtime->io_, runtime->options_.name));
    }
    if (!runtime->options_.blocking_name.empty()) {
      for (int i = 0; i < std::max(1, runtime->options_.blocking_threads); ++i) {
        runtime->threads_.emplace_back(run(runtime->blocking_, runtime->options_.blocking_name));
      }
    }
  } catch (const std::system_error& e) {
    runtime->shutdown();
    return std::unexpected(e.what());
  }
  return runtime;
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  io_work_.reset();
  blocking_work_.reset();
  // Handlers still queued are not run; without the stop, the joins below would wait for all
  // pending work.
  io_.stop();
  blocking_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace orvix_core::runtime
