// Helpers for the call engine's tests: watching an engine's events and its log lines.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/call/event_channel.h"

namespace orvix_core::testing {

// Reads the event channel from the test thread, keeping everything it saw.
class EventWatcher {
 public:
  explicit EventWatcher(call::EventReceiver receiver) : receiver_(std::move(receiver)) {}

  // The first event of kind T (from the start of the channel) that `match` accepts, waiting up to
  // `limit` of real time for it.
  template <class T, class Match>
  std::optional<T> wait_for(Match match,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t checked = 0;
    while (true) {
      for (; checked < seen_.size(); ++checked) {
        if (const T* e = std::get_if<T>(&seen_[checked]); e && match(*e)) return *e;
      }
      if (auto e = receiver_.try_receive()) {
        seen_.push_back(std::move(*e));
        continue;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  template <class T>
  std::optional<T> wait_for(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return wait_for<T>([](const T&) { return true; }, limit);
  }

  // Calls `f` with every event seen so far, in order.
  template <class F>
  void for_each(F f) const {
    for (const auto& e : seen_) f(e);
  }

  // Drains what is queued after `settle` and counts the events of kind T seen so far.
  template <class T>
  std::size_t count(std::chrono::milliseconds settle = std::chrono::milliseconds(100)) {
    std::this_thread::sleep_for(settle);
    while (auto e = receiver_.try_receive()) seen_.push_back(std::move(*e));
    std::size_t n = 0;
    for (const auto& e : seen_) n += std::holds_alternative<T>(e) ? 1 : 0;
    return n;
  }

 private:
  call::EventReceiver receiver_;
  std::vector<call::EngineEvent> seen_;
};

// Collects the lines logged to one logger (by default "orvix_core") while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::string target = "orvix_core")
      : target_(std::move(target)), sink_(std::make_shared<Sink>()) {
    spdlog::drop(target_);
    auto logger = std::make_shared<spdlog::logger>(target_, sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
  }
  ~LogCapture() { spdlog::drop(target_); }

  [[nodiscard]] std::size_t count(const std::string& part) const {
    std::lock_guard lock(sink_->lines_mutex);
    std::size_t n = 0;
    for (const auto& line : sink_->lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  // Waits up to `limit` of real time for a line holding `part`.
  bool wait_for(const std::string& part,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count(part) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(msg.payload.begin(), msg.payload.end());
    }
    void flush_() override {}
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;
  };
  const std::string target_;
  std::shared_ptr<Sink> sink_;
};

// Waits up to `limit` of real time until `done()` holds.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace orvix_core::testing
