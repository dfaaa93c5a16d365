// Starting the engine's short-lived teardown thread: detached, with a stack size of our
// choosing (std::thread takes the system's default, 8 MiB on most Linux set-ups).
//
//   if (auto started = start_detached_thread(kTeardownStack, [..] { ... }); !started)
//     log warning "could not start call teardown thread: {}" with started.error()
//
// On failure `body` never runs and is released on the calling thread before the call returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace orvix_core::call {

// The stack reserved for the teardown thread, as for the program's other threads.
inline constexpr std::size_t kTeardownStack = 2 * 1024 * 1024;

// Runs `body` on a new detached thread. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> start_detached_thread(
    std::size_t stack_bytes, std::move_only_function<void()> body);

// Waits until every thread started here has finished, at most `limit`; false when some still run.
// For the end of a process (or a test): a teardown still running at exit crashes it.
bool wait_for_detached_threads(std::chrono::milliseconds limit);

}  // namespace orvix_core::call
