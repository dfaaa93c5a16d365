// The channel on which the engine reports `EngineEvent`s to the desktop: unbounded, many
// senders, one receiver.
//
//   auto [sender, receiver] = make_event_channel();
//   sender.send(event::MicChanged{true});               // never waits
//   while (auto e = co_await receiver.receive()) ...    // the desktop's engine-event loop
//
// Sending never waits; once the receiver is gone a send discards the event without a message.
// The sender is copyable and thread-safe; the receiver is move-only and closes the channel when
// it goes.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "core/call/engine_event.h"
#include "core/runtime/channel.h"

namespace orvix_core::call {

using EventQueue = runtime::Channel<EngineEvent>;

class EventSender {
 public:
  explicit EventSender(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

  // False when the receiver has gone; the event is then dropped.
  bool send(EngineEvent event) const { return queue_->try_send(std::move(event)); }

 private:
  std::shared_ptr<EventQueue> queue_;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
  EventReceiver(EventReceiver&&) noexcept = default;
  EventReceiver& operator=(EventReceiver&& other) noexcept {
    if (this != &other) {
      close();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  ~EventReceiver() { close(); }

  // The next event. The engine keeps a sender for its whole life, so a reader stops by
  // dropping the receiver.
  runtime::Awaitable<std::optional<EngineEvent>> receive() { return queue_->receive(); }
  [[nodiscard]] std::optional<EngineEvent> try_receive() { return queue_->try_receive(); }

 private:
  void close() {
    if (queue_) queue_->close();
  }
  std::shared_ptr<EventQueue> queue_;
};

inline std::pair<EventSender, EventReceiver> make_event_channel() {
  auto queue = EventQueue::unbounded();
  return {EventSender(queue), EventReceiver(queue)};
}

}  // namespace orvix_core::call
