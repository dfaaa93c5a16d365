// A thread-safe "something changed" flag a coroutine can wait on.
//
// notify() may be called from any thread and never blocks; wait() suspends the
// calling coroutine until a notify() that happened after the last wait()
// returned, or until close(). Notifications between waits collapse into one.
// A wait honours asio's cancellation: a cancelled waiter resumes and the
// coroutine's next suspension throws operation_aborted. Keeps asio's channel
// machinery out of the headers that use it. Like any asio object, destroy it
// before the io_context of its executor.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>

namespace livekit {

class WakeSignal {
 public:
  explicit WakeSignal(const boost::asio::any_io_executor& executor);
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void notify();
  void close();
  // Returns after a notify() or once closed.
  boost::asio::awaitable<void> wait();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace livekit
