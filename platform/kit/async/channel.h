// An unbounded channel whose receiving end is awaited by one main-thread task.
//
// Usage:
//   auto [tx, rx] = kit::make_channel<std::string>(executor);
//   tx.send("url");                              // any thread
//   while (auto url = co_await rx.recv()) {...}  // in a task; nothing once every sender is gone
//
// Senders may be copied and used from any thread; the channel closes when the last one is
// dropped (or close() is called), after the values already sent have been received.
#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace kit {
namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(Executor& e) : executor(e) {}
  Executor& executor;
  std::mutex mutex;
  std::deque<T> queue;                     // guarded by mutex
  bool closed = false;                     // guarded by mutex
  int senders = 0;                         // guarded by mutex
  std::shared_ptr<TaskState> waiter_task;  // guarded by mutex
  std::coroutine_handle<> waiter;          // guarded by mutex

  // Hands the waiting task back to the main thread; called with the mutex held.
  void wake_locked() {
    if (!waiter) return;
    executor.post(
        [task = std::move(waiter_task), h = std::exchange(waiter, {})] { resume_task(task, h); });
  }
};

}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) {
      state_->closed = true;
      state_->wake_locked();
    }
  }

  // Queues `value`; false when the channel is closed.
  bool send(T value) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
    state_->queue.push_back(std::move(value));
    state_->wake_locked();
    return true;
  }

  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->wake_locked();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  class RecvAwaiter {
   public:
    explicit RecvAwaiter(detail::ChannelState<T>& state) : state_(state) {}
    RecvAwaiter(const RecvAwaiter&) = delete;
    ~RecvAwaiter() {
      std::lock_guard lock(state_.mutex);
      if (state_.waiter == waiting_) {
        state_.waiter = {};
        state_.waiter_task.reset();
      }
    }
    bool await_ready() {
      std::lock_guard lock(state_.mutex);
      return !state_.queue.empty() || state_.closed;
    }
    bool await_suspend(std::coroutine_handle<> h) {
      std::lock_guard lock(state_.mutex);
      if (!state_.queue.empty() || state_.closed) return false;
      state_.waiter_task = detail::running_task();
      state_.waiter = waiting_ = h;
      return true;
    }
    std::optional<T> await_resume() {
      std::lock_guard lock(state_.mutex);
      waiting_ = {};
      if (state_.queue.empty()) return std::nullopt;
      T value = std::move(state_.queue.front());
      state_.queue.pop_front();
      return value;
    }

   private:
    detail::ChannelState<T>& state_;
    std::coroutine_handle<> waiting_;
  };

  // The next value, or nothing once the channel is closed and drained.
  [[nodiscard]] RecvAwaiter recv() { return RecvAwaiter(*state_); }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(Executor& executor) {
  auto state = std::make_shared<detail::ChannelState<T>>(executor);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kit
