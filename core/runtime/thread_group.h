// ThreadGroup: threads that a runtime's tasks start and that must end before the runtime does,
// because what they hold (a track source whose listener posts to a strand, a task set) points
// into it. Each thread comes with the stop flag it watches; the runtime's owner calls
// `stop_and_join()` before destroying the runtime.
//
//   group->start(stop, [..] { while (!stop->load()) { ... } });
//   ...
//   group->stop_and_join();   // then the runtime may go
//
// Thread-safe. `stop_and_join()` must not run on one of the group's threads. A group destroyed
// with threads still running (the last reference went on one of them, or the owner chose to
// leave them behind) lets them run on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvix_core::runtime {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `body` on a new thread of the group. After `stop_and_join()` (or `stop_all()`) the
  // body is not started and false comes back. Throws std::system_error when the system makes
  // no thread.
  bool start(std::shared_ptr<std::atomic<bool>> stop, std::move_only_function<void()> body);

  // Raises every thread's stop flag; nothing starts afterwards.
  void stop_all();
  // Threads of the group whose body has not yet returned (and released what it held).
  [[nodiscard]] std::size_t running();
  // Raises every stop flag and waits until every thread has ended.
  void stop_and_join();

 private:
  struct Member {
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> ended;
    std::thread thread;
  };
  // Joins the members whose bodies have returned. The caller holds mutex_.
  void join_ended();

  std::mutex mutex_;
  bool closed_ = false;          // guarded by mutex_
  std::vector<Member> members_;  // guarded by mutex_
};

}  // namespace orvix_core::runtime
