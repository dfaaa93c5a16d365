// Join to first reliable packet through the development server, the room client against an
// independent participant built on aiortc (aiortc_participant.py, run beside the benchmark).
//
// Each iteration times, from the moment the join starts until an observer already in the room
// has the newcomer's first reliable packet: a join of the room client that publishes one packet
// (observed by a room client), then the same by the aiortc participant (observed by an aiortc
// participant and timed by its script). The figures are the medians; "ratio" is ours over
// aiortc's (at most 0.8 is the goal), printed with the machine's "load".
#include "brenthal/testing/peer_process.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"
#include "platform/livekit/testing/run_coro.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdlib>

namespace livekit {
namespace {

namespace asio = boost::asio;
using test::run_coro;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each stack joins a room of its own, where an observer of ours waits for its packets.
constexpr const char* kOurRoom = "bench-first-packet-ours";
constexpr const char* kAiortcRoom = "bench-first-packet-aiortc";

test::DevserverProcess& devserver() {
  static test::DevserverProcess process;
  return process;
}

Result<Connection> join(asio::io_context& io, std::string token) {
  RoomClient client({.retry_delay = 100ms});
  return run_coro(io, client.connect(devserver().media_url(), std::move(token), RoomOptions{}));
}

// Waits until the observer has a packet whose payload is `identity`.
asio::awaitable<bool> packet_from(std::shared_ptr<RoomEvents> events, std::string identity,
                                  std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    while (auto event = events->try_next()) {
      auto* data = std::get_if<DataReceived>(&*event);
      if (data && std::string(data->payload.begin(), data->payload.end()) == identity) {
        co_return true;
      }
    }
    asio::steady_timer timer(executor, 100us);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return false;
}

// The machine's load over the last minute, read when the joins are done: the ratio is only
// comparable between runs when no other work crowded the machine.
double load_average() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

double median_ms(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds.empty() ? 0 : seconds[seconds.size() / 2] * 1e3;
}

// One join of ours to its packet at the observer; seconds, or nothing on failure.
std::optional<double> ours_once(asio::io_context& io, const Connection& observer,
                                const std::string& identity,
                                std::chrono::milliseconds limit = 10s) {
  // The token is made before the clock starts, as the aiortc participant's is.
  auto token = test::media_token(kOurRoom, identity);
  const auto start = Clock::now();
  auto guest = join(io, std::move(token));
  if (!guest) {
    return std::nullopt;
  }
  const std::vector<uint8_t> payload(identity.begin(), identity.end());
  auto sent =
      run_coro(io, guest->room->local_participant().publish_data(payload, {.topic = "first"}));
  const bool arrived = sent && run_coro(io, packet_from(observer.events, identity, limit));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run_coro(io, guest->room->close());
  guest = std::unexpected(Error{});
  // The room's last references are let go on the io thread: its teardown (closing both
  // connections) runs here, as aiortc's does before it answers "left", rather than inside the
  // next join's time.
  io.restart();
  while (io.poll() > 0) {
  }
  return arrived ? std::optional(seconds) : std::nullopt;
}

// The same by the aiortc participant, timed by the script beside its own observer.
std::optional<double> aiortc_once(brenthal::testing::PeerProcess& peer,
                                  const std::string& identity) {
  peer.write_line("join " + identity + " " + test::media_token(kAiortcRoom, identity));
  const auto reply = peer.read_line(10s);
  peer.write_line("leave");
  const bool left = peer.read_line(10s) == "left";
  if (!reply || !reply->starts_with("ms ") || !left) {
    return std::nullopt;
  }
  return std::stod(reply->substr(3)) / 1e3;
}

void join_to_first_packet(benchmark::State& state) {
  if (!devserver().running()) {
    state.SkipWithError("the devserver did not start");
    return;
  }
  // The development server is on loopback, as in the test session.
  setenv("ORVIX_LOOPBACK_CANDIDATES", "1", 0);
  // The program's log filter passes libwebrtc's records from warnings up; so does the
  // benchmark, set before its first join makes the media engine, which routes libwebrtc's log
  // to the target "webrtc" and asks libwebrtc only for the lines that logger's level passes:
  // a join's time holds no line the program never has built.
  auto webrtc_log = spdlog::get("webrtc");
  if (!webrtc_log) {
    webrtc_log = spdlog::default_logger()->clone("webrtc");
    spdlog::register_logger(webrtc_log);
  }
  webrtc_log->set_level(spdlog::level::warn);
  asio::io_context io;
  auto observer = join(io, test::media_token(kOurRoom, "observer"));
  brenthal::testing::PeerProcess peer(
      {"/usr/bin/python3", ORVIX_SOURCE_DIR "/platform/livekit/benchmarks/aiortc_participant.py",
       devserver().media_url(), test::media_token(kAiortcRoom, "observer")},
      ORVIX_SOURCE_DIR);
  if (!observer || peer.read_line(30s) != "ready") {
    state.SkipWithError("the observer or the aiortc participant did not start");
    return;
  }
  // The first of each pays one-time costs (our factory and libsrtp, aiortc's imports). Our
  // observer's join returns before its subscriber connection is up, and the server drops packets
  // for a participant it cannot reach yet: the warm-up tries again until one arrives.
  bool warm = false;
  for (int attempt = 0; attempt < 5 && !warm; ++attempt) {
    warm = ours_once(io, *observer, "ours-warm-" + std::to_string(attempt), 1s).has_value();
  }
  if (!warm || !aiortc_once(peer, "aiortc-warm")) {
    state.SkipWithError("a warm-up join did not reach the observer");
    return;
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  for (auto _ : state) {
    const auto n = std::to_string(ours.size());
    auto mine = ours_once(io, *observer, "ours-" + n);
    state.PauseTiming();
    auto other = aiortc_once(peer, "aiortc-" + n);
    state.ResumeTiming();
    if (!mine || !other) {
      state.SkipWithError("a join did not reach the observer");
      break;
    }
    state.SetIterationTime(*mine);
    ours.push_back(*mine);
    theirs.push_back(*other);
  }
  run_coro(io, observer->room->close());
  state.counters["ours_ms"] = median_ms(ours);
  state.counters["aiortc_ms"] = median_ms(theirs);
  state.counters["ratio"] = median_ms(theirs) > 0 ? median_ms(ours) / median_ms(theirs) : 0;
  state.counters["load"] = load_average();
}
BENCHMARK(join_to_first_packet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace livekit
