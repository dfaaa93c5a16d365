#include "platform/livekit/wake_signal.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {

namespace asio = boost::asio;

namespace {

template <typename Handler>
class HandlerWaiter final : public WakeSignal::Waiter {
 public:
  explicit HandlerWaiter(Handler handler) : handler_(std::move(handler)) {}

  void complete() override {
    auto executor = asio::get_associated_executor(handler_);
    asio::post(executor, std::move(handler_));
  }

 private:
  Handler handler_;
};

}  // namespace

WakeSignal::~WakeSignal() = default;

void WakeSignal::notify() { wake(false); }

void WakeSignal::close() { wake(true); }

void WakeSignal::wake(bool closing) {
  std::vector<std::unique_ptr<Waiter>> woken;
  {
    std::lock_guard lock(mutex_);
    closed_ = closed_ || closing;
    if (waiters_.empty()) {
      pending_ = true;
      return;
    }
    woken.swap(waiters_);
  }
  for (auto& waiter : woken) {
    waiter->complete();
  }
}

asio::awaitable<void> WakeSignal::wait() {
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this](auto handler) {
        std::unique_lock lock(mutex_);
        if (pending_ || closed_) {
          pending_ = false;
          lock.unlock();
          HandlerWaiter<decltype(handler)>(std::move(handler)).complete();
          return;
        }
        waiters_.push_back(std::make_unique<HandlerWaiter<decltype(handler)>>(std::move(handler)));
      },
      asio::use_awaitable);
}

}  // namespace livekit
