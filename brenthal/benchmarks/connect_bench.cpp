// Time to connect two loopback peer connections (offer, answer, trickled candidates, DTLS and
// a "_reliable" channel open on both sides) against a pair of aiortc peers doing the same in the
// same run (aiortc_pair.py, run beside the benchmark, with aioice's 20 ms check pacing removed so
// that the peer's figure is its handshake and not a sleep), and the round-trip latency of
// data-channel messages. Where our connect's time goes is printed beside: the medians of the
// offer and answer set on both sides ("described_ms"), both peers connected (ICE and DTLS done,
// "connected_ms") and the channel open on both ("ours_ms").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "brenthal/src/runtime/log_routing.h"
#include "brenthal/testing/loopback_harness.h"
#include "brenthal/testing/peer_process.h"

namespace brenthal::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// libwebrtc's log goes to the application log (warnings and errors shown), not to stderr. The
// logger is at warnings before it is routed: the sink then asks libwebrtc for nothing below
// them, rather than having every info line of a connect built only to be dropped.
std::unique_ptr<LogSink>& quiet_log() {
  static auto sink = [] {
    auto logger = spdlog::get("webrtc");
    if (!logger) {
      logger = spdlog::default_logger()->clone("webrtc");
      spdlog::register_logger(logger);
    }
    logger->set_level(spdlog::level::warn);
    return route_webrtc_log();
  }();
  return sink;
}

// Seconds from the start of a connect to each of its steps.
struct ConnectTimes {
  double described = 0;  // offer and answer set on both sides
  double connected = 0;  // both peers connected: ICE and DTLS done
  double open = 0;       // the channel open on both sides
};

// One connect of two bridge peers until both ends see the channel open.
std::optional<ConnectTimes> connect_once(const std::shared_ptr<PeerConnectionFactory>& factory) {
  const auto start = Clock::now();
  auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  LoopbackPair loop(factory);
  auto channel = loop.a->create_data_channel("_reliable", {});
  if (!channel) return std::nullopt;
  auto events = std::make_shared<RecordingChannelObserver>();
  (*channel)->register_observer(std::make_unique<DataChannelObserverWrapper>(events));
  ConnectTimes times;
  if (!loop.negotiate()) return std::nullopt;
  times.described = since_start();
  if (!loop.wait_connected()) return std::nullopt;
  times.connected = since_start();
  if (!events->log.wait_for("state:open") ||
      !loop.b_events->log.wait_for("data_channel:_reliable")) {
    return std::nullopt;
  }
  times.open = since_start();
  channel->reset();
  return times;
}

// One connect of the aiortc pair, timed by its script.
std::optional<double> aiortc_once(PeerProcess& pair) {
  pair.write_line("connect");
  auto reply = pair.read_line(10s);
  if (!reply || !reply->starts_with("ms ")) return std::nullopt;
  return std::stod(reply->substr(3)) / 1e3;
}

// The machine's load over the last minute, read when the connects are done: the ratio is only
// comparable between runs when no other work crowded the machine.
double load_average() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

double median_ms(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds.empty() ? 0 : seconds[seconds.size() / 2] * 1e3;
}

// Each iteration connects a bridge pair (the timed part) and then an aiortc pair; the medians of
// both, "ratio", ours over aiortc's (at most 0.8 is the goal), and the machine's "load" are the
// counters.
void BM_ConnectLoopbackPeers(benchmark::State& state) {
  quiet_log();
  auto factory = create_peer_connection_factory({.loopback_candidates = true});
  PeerProcess pair({"/usr/bin/python3", ORVIX_SOURCE_DIR "/brenthal/benchmarks/aiortc_pair.py"},
                   ORVIX_SOURCE_DIR);
  // "ready: <what the peer changed in aiortc>", printed in the benchmark's label.
  auto ready = pair.read_line(30s);
  if (!ready || !ready->starts_with("ready")) {
    state.SkipWithError("the aiortc pair did not start");
    return;
  }
  if (ready->starts_with("ready: ")) state.SetLabel("aiortc peer: " + ready->substr(7));
  // The first of each pays one-time costs (libsrtp's self-tests, aiortc's first handshake).
  if (!connect_once(factory) || !aiortc_once(pair)) {
    state.SkipWithError("a warm-up connect failed");
    return;
  }
  std::vector<double> ours;
  std::vector<double> described;
  std::vector<double> connected;
  std::vector<double> theirs;
  for (auto _ : state) {
    auto mine = connect_once(factory);
    auto other = aiortc_once(pair);
    if (!mine || !other) {
      state.SkipWithError("did not connect");
      break;
    }
    state.SetIterationTime(mine->open);
    ours.push_back(mine->open);
    described.push_back(mine->described);
    connected.push_back(mine->connected);
    theirs.push_back(*other);
  }
  state.counters["described_ms"] = median_ms(described);
  state.counters["connected_ms"] = median_ms(connected);
  state.counters["ours_ms"] = median_ms(ours);
  state.counters["aiortc_ms"] = median_ms(theirs);
  state.counters["ratio"] = median_ms(theirs) > 0 ? median_ms(ours) / median_ms(theirs) : 0;
  state.counters["load"] = load_average();
}
BENCHMARK(BM_ConnectLoopbackPeers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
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
