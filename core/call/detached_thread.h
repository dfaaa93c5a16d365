// Starting the engine's short-lived teardown thread: detached, with a stack size of our
// choosing (std::thread takes the system's default, 8 MiB on most Linux set-ups), and counted
// by the `DetachedThreads` of whoever must wait for it (the App's owner, at the program's end).
//
//   auto teardowns = std::make_shared<DetachedThreads>();
//   if (auto started = teardowns->start(kTeardownStack, [..] { ... }); !started)
//     log warning "could not start call teardown thread: {}" with started.error()
//   ...
//   teardowns->wait(5s);   // before the process ends
//
// On failure `body` never runs and is released on the calling thread before the call returns.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace orvix_core::call {

// The stack reserved for the teardown thread, as for the program's other threads.
inline constexpr std::size_t kTeardownStack = 2 * 1024 * 1024;

// Detached threads whose end one owner awaits. Thread-safe; the threads hold the count, so the
// owner may go before them.
class DetachedThreads {
 public:
  // Runs `body` on a new detached thread. The error is the system's text.
  [[nodiscard]] std::expected<void, std::string> start(std::size_t stack_bytes,
                                                       std::move_only_function<void()> body);

  // Waits until every thread started here has finished (its body released), at most `limit`;
  // false when some still run. A teardown still running at exit crashes the process.
  bool wait(std::chrono::milliseconds limit) const;

 private:
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace orvix_core::call
