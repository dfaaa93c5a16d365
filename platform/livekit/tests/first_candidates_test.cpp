// Our first offer goes to the server with the candidates gathered by then, and our trickled
// candidates after it, so that the server can check them as soon as it has the offer; when no
// candidate comes (a relay-only connection without a relay server), the offer still goes.
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/run_coro.h"
#include "platform/livekit/tests/loopback_signal_server.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sstream>

namespace livekit {
namespace {

namespace asio = boost::asio;
using test::LoopbackSignalServer;
using test::run_coro;
using test::ServerSession;
using namespace std::chrono_literals;

proto::SignalResponse join_response(bool relay_only) {
  proto::SignalResponse response;
  auto* join = response.mutable_join();
  join->mutable_room()->set_name("r1");
  join->mutable_room()->set_sid("RM_1");
  join->mutable_participant()->set_identity("alice");
  join->mutable_participant()->set_sid("PA_alice");
  // The publisher negotiates at once.
  join->set_subscriber_primary(false);
  if (relay_only) {
    join->mutable_client_configuration()->set_force_relay(proto::ENABLED);
  }
  return response;
}

// "<transport> <address> <port>" of a candidate line, with or without its "a=" prefix.
std::string transport_address(const std::string& line) {
  std::istringstream fields(line);
  std::string foundation, component, transport, priority, address, port;
  fields >> foundation >> component >> transport >> priority >> address >> port;
  return transport + " " + address + " " + port;
}

std::vector<std::string> candidate_lines(const std::string& sdp) {
  std::vector<std::string> lines;
  std::istringstream in(sdp);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("a=candidate:")) lines.push_back(line);
  }
  return lines;
}

asio::awaitable<void> wait_until(std::function<bool()> done, std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  for (auto waited = 0ms; waited < limit && !done(); waited += 5ms) {
    asio::steady_timer timer(executor, 5ms);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

TEST(FirstCandidates, TheFirstOfferCarriesTheCandidatesAndTricklesFollowIt) {
  struct Case {
    bool relay_only;
    bool candidates_in_offer;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    asio::io_context io;
    std::vector<proto::SignalRequest> seen;
    LoopbackSignalServer server(io, [&](ServerSession& s) -> asio::awaitable<void> {
      const proto::SignalResponse join = join_response(c.relay_only);
      co_await s.send(join);
      while (auto request = co_await s.read()) {
        seen.push_back(*request);
      }
    });
    RoomClient client({.connect_timeout = 2s, .retry_delay = 0ms});
    auto connection = run_coro(io, client.connect(server.url(), "tok", RoomOptions{}));
    ASSERT_TRUE(connection) << c.relay_only;
    auto offer = [&]() -> const proto::SignalRequest* {
      for (const auto& request : seen) {
        if (request.has_offer()) return &request;
      }
      return nullptr;
    };
    run_coro(io, wait_until([&] { return offer() != nullptr; }, 5s));
    ASSERT_NE(offer(), nullptr) << "no offer, relay only: " << c.relay_only;
    const std::string sdp = offer()->offer().sdp();
    EXPECT_EQ(sdp.find("a=candidate:") != std::string::npos, c.candidates_in_offer) << sdp;
    // Later candidates still trickle, after the offer; those it carries do not. A trickled
    // candidate's text has attributes the SDP line leaves out (its ufrag): the two are the same
    // candidate when their address, port and transport are.
    run_coro(io, wait_until([] { return false; }, 100ms));
    bool offer_sent = false;
    for (const auto& request : seen) {
      offer_sent = offer_sent || request.has_offer();
      if (!request.has_trickle() || request.trickle().target() != proto::PUBLISHER) continue;
      EXPECT_TRUE(offer_sent) << "a candidate went before the offer";
      const std::string& init = request.trickle().candidateinit();
      const auto trickled = transport_address(init.substr(init.find("candidate:")));
      for (const auto& line : candidate_lines(sdp)) {
        EXPECT_NE(transport_address(line), trickled) << "trickled again: " << init;
      }
    }
    run_coro(io, connection->room->close());
  }
}

}  // namespace
}  // namespace livekit
