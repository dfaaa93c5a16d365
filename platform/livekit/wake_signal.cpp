/*
 * Builds the flag on a channel with room for one message: notify() puts it in, wait() takes it out
 * and close() ends the waiting.
 */
#include "platform/livekit/wake_signal.h"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {

namespace asio = boost::asio;

struct WakeSignal::Impl {
  explicit Impl(const asio::any_io_executor& executor) : channel(executor, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

WakeSignal::WakeSignal(const asio::any_io_executor& executor)
    : impl_(std::make_unique<Impl>(executor)) {}

WakeSignal::~WakeSignal() = default;

void WakeSignal::notify() {
  // A full channel already holds a wake-up for the next wait.
  (void)impl_->channel.try_send(boost::system::error_code{});
}

void WakeSignal::close() { impl_->channel.close(); }

asio::awaitable<void> WakeSignal::wait() {
  boost::system::error_code ec;
  // The error lands in ec instead of being thrown, so after close() this returns just as it does
  // after a notify().
  co_await impl_->channel.async_receive(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace livekit
