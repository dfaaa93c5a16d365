// Completion: a shared handle on a spawned task's end that any number of parties can copy and
// await, each seeing the same end; `finished()` tells without waiting whether it has come.
//
//   Completion done = spawn_with_completion(tasks, close_call(...));
//   state.leave_tasks.push_back(done);
//   co_await done.wait();
//
// The end comes however the task ends: normally, by a fault, by an abort, or when a closed task
// set drops it unstarted. Thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "core/runtime/event.h"
#include "core/runtime/task_set.h"

namespace orvix_core::call {

class Completion {
 public:
  Completion() : done_(std::make_shared<runtime::Event>()) {}

  [[nodiscard]] bool finished() const { return done_->is_set(); }
  runtime::Awaitable<void> wait() const { return done_->wait(); }
  void finish() const { done_->set(); }

 private:
  std::shared_ptr<runtime::Event> done_;
};

namespace detail {

// Finishes the completion when the coroutine frame that owns it goes, run or not.
class FinishOnDrop {
 public:
  explicit FinishOnDrop(Completion done) : done_(std::move(done)) {}
  FinishOnDrop(FinishOnDrop&& other) noexcept : done_(std::exchange(other.done_, std::nullopt)) {}
  FinishOnDrop(const FinishOnDrop&) = delete;
  ~FinishOnDrop() {
    if (done_) done_->finish();
  }

 private:
  std::optional<Completion> done_;
};

// `finish` is never read: kept in the coroutine's frame, it completes when the frame goes,
// whether the body ran to its end or the task was dropped before it.
inline runtime::Awaitable<void> run_to_completion(runtime::Awaitable<void> body,
                                                  [[maybe_unused]] FinishOnDrop finish) {
  co_await std::move(body);
}

}  // namespace detail

// Spawns `body` as a task of `tasks` and returns the completion of that task.
inline Completion spawn_with_completion(const runtime::TaskSet& tasks,
                                        runtime::Awaitable<void> body) {
  Completion done;
  (void)tasks.spawn(detail::run_to_completion(std::move(body), detail::FinishOnDrop(done)));
  return done;
}

}  // namespace orvix_core::call
