// The task-local value of engine tasks: the task set a task runs in.
//
// Asio has no task-local storage, so a task of a set runs on a `TaskLocalExecutor`: an executor
// adaptor that installs the set as the thread's current value around every piece of the task
// that runs (its start and each resumption), and restores the previous value after it. Code
// running inside the task reads it with `current_task_set_core()`.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "core/runtime/asio.h"

namespace orvix_core::runtime {

class TaskSetCore;  // core/runtime/task_set.h

// The set of the task running on this thread, or null outside tasks of a set.
[[nodiscard]] TaskSetCore* current_task_set_core();

namespace detail {

class ScopedTaskLocal {
 public:
  explicit ScopedTaskLocal(TaskSetCore* set);
  ~ScopedTaskLocal();
  ScopedTaskLocal(const ScopedTaskLocal&) = delete;
  ScopedTaskLocal& operator=(const ScopedTaskLocal&) = delete;

 private:
  TaskSetCore* previous_;
};

}  // namespace detail

template <class Inner>
class TaskLocalExecutor {
 public:
  TaskLocalExecutor(Inner inner, std::shared_ptr<TaskSetCore> set)
      : inner_(std::move(inner)), set_(std::move(set)) {}

  const Inner& inner() const noexcept { return inner_; }
  const std::shared_ptr<TaskSetCore>& set() const noexcept { return set_; }

  template <class Function>
  void execute(Function&& f) const {
    inner_.execute([set = set_, f = std::forward<Function>(f)]() mutable {
      detail::ScopedTaskLocal scope(set.get());
      std::move(f)();
    });
  }

  template <class Property>
  auto query(const Property& p) const
      noexcept(noexcept(asio::query(std::declval<const Inner&>(), p)))
          -> decltype(asio::query(std::declval<const Inner&>(), p)) {
    return asio::query(inner_, p);
  }

  template <class Property>
  auto require(const Property& p) const
      -> TaskLocalExecutor<std::decay_t<decltype(asio::require(std::declval<const Inner&>(), p))>> {
    return {asio::require(inner_, p), set_};
  }

  template <class Property>
  auto prefer(const Property& p) const
      -> TaskLocalExecutor<std::decay_t<decltype(asio::prefer(std::declval<const Inner&>(), p))>> {
    return {asio::prefer(inner_, p), set_};
  }

  friend bool operator==(const TaskLocalExecutor& a, const TaskLocalExecutor& b) noexcept {
    return a.inner_ == b.inner_ && a.set_ == b.set_;
  }
  friend bool operator!=(const TaskLocalExecutor& a, const TaskLocalExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  Inner inner_;
  std::shared_ptr<TaskSetCore> set_;
};

}  // namespace orvix_core::runtime
