// A gate through which a worker thread wakes the task that waits for it. The task closes the gate
// when it goes, so a thread still finishing afterwards posts nothing to the executor.
//
//   auto [tx, rx] = kit::make_channel<kit::Wake>(app.executor());
//   auto gate = std::make_shared<kit::WakeGate>(std::move(tx));
//   start_worker([gate] { gate->wake(); });   // any thread
//   ... co_await rx.recv() ...; gate->close(); // the task's thread
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "platform/kit/async/channel.h"

namespace kit {

struct Wake {};

class WakeGate {
 public:
  explicit WakeGate(Sender<Wake> sender) : sender_(std::move(sender)) {}
  void wake() {
    std::lock_guard lock(mutex_);
    if (sender_) sender_->send(Wake{});
  }
  void close() {
    std::lock_guard lock(mutex_);
    sender_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<Sender<Wake>> sender_;  // guarded by mutex_
};

}  // namespace kit
