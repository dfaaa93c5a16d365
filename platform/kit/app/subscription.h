// An RAII registration: dropping the Subscription removes the callback it stands for.
//
// Main thread only. A subscription may outlive the App: its removal then does nothing.
#pragma once

#include <functional>
#include <utility>

namespace kit {

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
  Subscription(Subscription&& other) noexcept
      : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      unsubscribe_ = std::exchange(other.unsubscribe_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Removes the callback now.
  void reset() {
    if (auto unsubscribe = std::exchange(unsubscribe_, {})) unsubscribe();
  }
  // Keeps the callback for the life of the App.
  void detach() { unsubscribe_ = {}; }
  [[nodiscard]] bool active() const { return static_cast<bool>(unsubscribe_); }

 private:
  std::function<void()> unsubscribe_;
};

}  // namespace kit
