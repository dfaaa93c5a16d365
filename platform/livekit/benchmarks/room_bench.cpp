// Join time and data round trip of the real room client through the
// devserver's media server on loopback.
//
//   join_time: connect() until the first remote participant is known.
//   data_round_trip: a reliable packet from A to B and B's echo back to A.
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"
#include "platform/livekit/testing/run_coro.h"

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {
namespace {

namespace asio = boost::asio;
using test::run_coro;
using namespace std::chrono_literals;

// Constructed on the first call and kept until the program exits, so both benchmarks use one
// server.
test::DevserverProcess& devserver() {
  static test::DevserverProcess process;
  return process;
}

// Whether the devserver runs; the benchmark is skipped when it does not.
bool devserver_started(benchmark::State& state) {
  if (devserver().media_url().empty()) {
    state.SkipWithError("the devserver did not start");
    return false;
  }
  return true;
}

Result<Connection> join(asio::io_context& io, const std::string& room,
                        const std::string& identity) {
  RoomClient client({.retry_delay = 100ms});
  return run_coro(io, client.connect(devserver().media_url(), test::media_token(room, identity),
                                     RoomOptions{}));
}

// Drains the queue until a DataReceived turns up and drops other events on the way. It checks
// neither sender nor payload, so a packet left over from an earlier step would count as the
// answer. Nothing is returned once `limit` passes.
asio::awaitable<std::optional<DataReceived>> next_data(std::shared_ptr<RoomEvents> events,
                                                       std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    while (auto event = events->try_next()) {
      if (auto* data = std::get_if<DataReceived>(&*event)) {
        co_return *data;
      }
    }
    // Sleeping gives the io context a chance to run other work between polls. A packet that lands
    // during the sleep is seen only at the next poll, which can add about 200 us to each measured
    // hop.
    asio::steady_timer timer(executor, 200us);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return std::nullopt;
}

// The host stays in the room for the whole run, so each guest has someone to find.
void join_time(benchmark::State& state) {
  if (!devserver_started(state)) return;
  asio::io_context io;
  auto host = join(io, "bench-join", "host");
  if (!host) {
    state.SkipWithError("host could not join");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto guest = join(io, "bench-join", "guest-" + std::to_string(n++));
    // The list is read as soon as connect() returns, with no further wait: an empty one ends the
    // benchmark.
    if (!guest || guest->room->remote_participants().empty()) {
      state.SkipWithError("guest did not see the host");
      return;
    }
    // The time is taken before the guest leaves, so closing its room is not part of the reported
    // join.
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    run_coro(io, guest->room->close());
    state.ResumeTiming();
  }
  run_coro(io, host->room->close());
}
BENCHMARK(join_time)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void data_round_trip(benchmark::State& state) {
  if (!devserver_started(state)) return;
  asio::io_context io;
  auto a = join(io, "bench-rtt", "a");
  auto b = join(io, "bench-rtt", "b");
  if (!a || !b) {
    state.SkipWithError("could not join");
    return;
  }
  std::vector<uint8_t> payload(200, 'x');
  // Warm up until both directions carry packets.
  bool warm = false;
  // Each attempt sends from a and waits up to 200 ms at b, so 50 failures mean about 10 s of
  // waiting before the benchmark is skipped.
  for (int i = 0; i < 50 && !warm; ++i) {
    (void)run_coro(io, a->room->local_participant().publish_data(payload, {.topic = "bench"}));
    warm = run_coro(io, next_data(b->events, 200ms)).has_value();
  }
  if (!warm) {
    state.SkipWithError("no data path");
    return;
  }
  for (auto _ : state) {
    // The clock covers two publishes and two waits in sequence; the figure is the full round trip,
    // not half of it.
    auto start = std::chrono::steady_clock::now();
    (void)run_coro(io, a->room->local_participant().publish_data(payload, {.topic = "bench"}));
    auto at_b = run_coro(io, next_data(b->events, 2s));
    (void)run_coro(io, b->room->local_participant().publish_data(payload, {.topic = "bench"}));
    // This wait runs even when b got nothing, so a failed iteration can spend 4 s in the two waits
    // before it is reported.
    auto at_a = run_coro(io, next_data(a->events, 2s));
    if (!at_b || !at_a) {
      state.SkipWithError("a packet was lost");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  run_coro(io, a->room->close());
  run_coro(io, b->room->close());
}
BENCHMARK(data_round_trip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace livekit
