// Runs one coroutine to its end on a private io_context, for tests.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <stdexcept>

namespace livekit::test {

template <typename Awaitable>
auto run_coro(boost::asio::io_context& io, Awaitable awaitable) {
  auto future = boost::asio::co_spawn(io, std::move(awaitable), boost::asio::use_future);
  io.restart();
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (io.run_one_for(std::chrono::seconds(10)) == 0) {
      throw std::runtime_error("coroutine stalled");
    }
  }
  return future.get();
}

}  // namespace livekit::test
