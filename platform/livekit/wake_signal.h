// A thread-safe "something changed" flag a coroutine can wait on.
//
// notify() may be called from any thread and never blocks; wait() suspends the
// calling coroutine until a notify() that happened after the last wait()
// returned, or until close(). Notifications between waits collapse into one.
// The waiting coroutine resumes on its own executor.
//
// Holds no asio I/O object: a signal (and the queue around it) may outlive the
// io_context of its readers as long as none of them is still waiting.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace livekit {

class WakeSignal {
 public:
  // The executor is accepted for symmetry with asio objects; waiters resume
  // on their own.
  explicit WakeSignal(const boost::asio::any_io_executor& /*executor*/ = {}) {}
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void notify();
  void close();
  // Returns after a notify() or once closed.
  boost::asio::awaitable<void> wait();

  // A suspended waiter; completing it resumes the coroutine.
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void complete() = 0;
  };

 private:
  void wake(bool closing);

  std::mutex mutex_;
  bool pending_ = false;                          // guarded by mutex_
  bool closed_ = false;                           // guarded by mutex_
  std::vector<std::unique_ptr<Waiter>> waiters_;  // guarded by mutex_
};

}  // namespace livekit
