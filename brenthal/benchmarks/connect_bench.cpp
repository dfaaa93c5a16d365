// Time to connect two loopback peer connections (offer, answer, trickled candidates, DTLS and
// an open "_reliable" channel), and the round-trip latency of data-channel messages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <spdlog/spdlog.h>

#include "brenthal/src/log_routing.h"
#include "brenthal/testing/loopback_harness.h"

namespace brenthal::testing {
namespace {

using Clock = std::chrono::steady_clock;

// libwebrtc's log goes to the application log (warnings and errors shown), not to stderr.
std::unique_ptr<LogSink>& quiet_log() {
  static auto sink = [] {
    auto routed = route_webrtc_log();
    spdlog::get("webrtc")->set_level(spdlog::level::warn);
    return routed;
  }();
  return sink;
}

void BM_ConnectLoopbackPeers(benchmark::State& state) {
  quiet_log();
  auto factory = create_peer_connection_factory({.loopback_candidates = true});
  {
    LoopbackPair warm(factory);  // the first connection pays libsrtp's self-test
    (void)warm.a->create_data_channel("_reliable", {});
    (void)warm.negotiate();
    (void)warm.wait_connected();
  }
  for (auto _ : state) {
    LoopbackPair loop(factory);
    auto channel = loop.a->create_data_channel("_reliable", {});
    auto events = std::make_shared<RecordingChannelObserver>();
    (*channel)->register_observer(std::make_unique<DataChannelObserverWrapper>(events));
    if (!loop.negotiate() || !events->log.wait_for("state:open")) {
      state.SkipWithError("did not connect");
      break;
    }
    state.PauseTiming();
    channel->reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConnectLoopbackPeers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One message from a to b, echoed back by b; the median of 1000 round trips is reported.
void BM_DataChannelRoundTrip(benchmark::State& state) {
  quiet_log();
  LoopbackPair loop;
  auto channel = loop.a->create_data_channel("_reliable", {});
  auto a_events = std::make_shared<RecordingChannelObserver>();
  (*channel)->register_observer(std::make_unique<DataChannelObserverWrapper>(a_events));
  if (!loop.negotiate() || !a_events->log.wait_for("state:open") ||
      !loop.b_events->log.wait_for("data_channel:_reliable")) {
    state.SkipWithError("did not connect");
    return;
  }
  auto echo = loop.b_events->channels().front();
  auto b_events = std::make_shared<RecordingChannelObserver>();
  b_events->on_message_hook = [raw = echo.get()](std::span<const uint8_t> data, bool binary) {
    raw->send({data, binary});
  };
  echo->register_observer(std::make_unique<DataChannelObserverWrapper>(b_events));

  std::mutex mutex;
  std::condition_variable returned;
  size_t answers = 0;
  a_events->on_message_hook = [&](std::span<const uint8_t>, bool) {
    std::lock_guard lock(mutex);
    ++answers;
    returned.notify_all();
  };
  const std::vector<uint8_t> payload(64, 0x5a);
  std::vector<double> round_trips_us;
  for (auto _ : state) {
    round_trips_us.clear();
    for (int i = 0; i < 1000; ++i) {
      auto start = Clock::now();
      std::unique_lock lock(mutex);
      const size_t expected = answers + 1;
      lock.unlock();
      (*channel)->send({payload, true});
      lock.lock();
      returned.wait(lock, [&] { return answers >= expected; });
      round_trips_us.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  std::sort(round_trips_us.begin(), round_trips_us.end());
  state.counters["median_rtt_us"] = round_trips_us[round_trips_us.size() / 2];
  state.counters["p99_rtt_us"] = round_trips_us[round_trips_us.size() * 99 / 100];
}
BENCHMARK(BM_DataChannelRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace brenthal::testing
