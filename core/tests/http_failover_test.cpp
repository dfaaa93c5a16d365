#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/http/failover_state.h"
#include "core/http/service_client.h"
#include "core/http/testing/test_server.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/tests/http_fixture.h"

namespace orvix_core::http {
namespace {

using namespace std::chrono_literals;
using runtime::testing::block_on;
using runtime::testing::FakeSteadyClock;
using testing::TestAnswer;
using testing::TestServer;

const TestAnswer kHealthy{.status = 200, .body = "ok"};
const TestAnswer kSick{.status = 503, .body = "down"};

class FailoverTest : public testing::HttpRuntimeTest {
 protected:
  void SetUp() override {
    HttpRuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    origins_ = std::make_unique<ServiceOrigins>(FailoverPair{primary_.origin(), reserve_.origin()});
    client_ = std::make_unique<ServiceClient>(
        ServiceClientConfig{.ca_pem = testing::test_certificates().ca_pem,
                            .total_timeout = 300ms,
                            .probe_timeout = 300ms,
                            .clock = &clock_},
        origins_.get());
    for (auto* server : {&primary_, &reserve_}) {
      server->answer("/api/health", kHealthy);
      server->answer("/api/rooms", TestAnswer::json(200, R"("rooms")"));
      server->answer("/api/join", TestAnswer::json(200, R"("joined")"));
    }
  }

  void TearDown() override { runtime_->shutdown(); }  // background tasks use the client

  ServiceResult send(std::string path, std::string_view method = "GET", bool retry = false) {
    auto request = ServiceRequest::create(
        ServiceTarget::failover(), "tok", std::move(path),
        method == "GET" ? std::nullopt : std::optional(Json::object()), method, retry, retry);
    return send_to_end(*client_, std::move(request));
  }

  OriginChoice& choice() { return origins_->failover().choice(); }
  size_t probes(const TestServer& server) const { return server.count("/api/health"); }

  FakeSteadyClock clock_;
  TestServer primary_;
  TestServer reserve_;
  std::unique_ptr<ServiceOrigins> origins_;
  std::unique_ptr<ServiceClient> client_;
};

TEST_F(FailoverTest, BothHealthyProbesThePrimaryOnce) {
  ASSERT_EQ(send("/rooms")->dump(), R"("rooms")");
  EXPECT_EQ(choice().choice, Choice::Primary);
  EXPECT_FALSE(choice().until.has_value());
  ASSERT_TRUE(send("/rooms"));
  EXPECT_EQ(probes(primary_), 1u);
  EXPECT_EQ(probes(reserve_), 0u);
  EXPECT_EQ(primary_.count("/api/rooms"), 2u);
  // The request carries the service headers; the probe carries neither.
  const auto requests = primary_.requests();
  EXPECT_EQ(requests[0].header("X-Orvix"), std::nullopt);
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok");
}

TEST_F(FailoverTest, AFailedPrimaryHandsOverToTheReserveForSixtySeconds) {
  primary_.stop();
  ASSERT_EQ(send("/rooms")->dump(), R"("rooms")");
  EXPECT_EQ(choice().choice, Choice::Reserve);
  EXPECT_EQ(choice().until, clock_.now() + 60s);
  EXPECT_TRUE(origins_->reserve_in_use());
  clock_.advance(59s);
  ASSERT_TRUE(send("/rooms"));
  EXPECT_EQ(probes(reserve_), 1u);
  EXPECT_EQ(reserve_.count("/api/rooms"), 2u);
}

TEST_F(FailoverTest, AfterTheHoldTheBackgroundProbeRestoresThePrimary) {
  primary_.answer_sequence("/api/health", {kSick, kHealthy});
  ASSERT_TRUE(send("/rooms"));
  ASSERT_EQ(choice().choice, Choice::Reserve);
  choice().recent_failures.push_back({"/x", "GET", clock_.now() + 1h});

  clock_.advance(60s);
  // The hold is renewed and this request still goes to the reserve.
  ASSERT_TRUE(send("/rooms"));
  EXPECT_EQ(reserve_.count("/api/rooms"), 2u);
  for (int i = 0; i < 2000 && origins_->reserve_in_use(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(origins_->reserve_in_use());
  EXPECT_EQ(choice().choice, Choice::Primary);
  EXPECT_FALSE(choice().until.has_value());
  EXPECT_TRUE(choice().recent_failures.empty());
  ASSERT_TRUE(send("/rooms"));
  EXPECT_EQ(primary_.count("/api/rooms"), 1u);
}

TEST_F(FailoverTest, BothDownIsUnreachable) {
  primary_.stop();
  reserve_.answer("/api/health", kSick);
  const auto first = send("/rooms");
  ASSERT_FALSE(first);
  EXPECT_NE(first.error().as<Unreachable>(), nullptr);
  EXPECT_EQ(first.error().text(), "Can't reach Orvix");
  // The log says why: the primary refused the connection (the reserve answered, but sick).
  EXPECT_TRUE(
      first.error().debug_string().starts_with("Unreachable { last check: could not connect"))
      << first.error().debug_string();
  EXPECT_EQ(probes(reserve_), 1u);
  // Within the next second: no probe at all.
  clock_.advance(500ms);
  EXPECT_NE(send("/rooms").error().as<Unreachable>(), nullptr);
  EXPECT_EQ(probes(reserve_), 1u);

  // With retry: three decisions with two pauses of a second.
  clock_.advance(1s);
  clock_.set_auto_advance(true);
  EXPECT_NE(send("/join", "POST", true).error().as<Unreachable>(), nullptr);
  EXPECT_EQ(probes(reserve_), 4u);
  EXPECT_EQ(clock_.sleeps(), (std::vector<runtime::SteadyClock::duration>{1s, 1s}));
}

TEST_F(FailoverTest, OnlyAnExactOkIsHealthy) {
  struct Row {
    std::string name;
    TestAnswer health;
    bool healthy;
  };
  const std::vector<Row> rows = {
      {"ok", kHealthy, true},
      {"ok without declared length", {.status = 200, .body = "ok", .chunked = true}, true},
      {"ok and line feed", {.status = 200, .body = "ok\n"}, false},
      {"capitals", {.status = 200, .body = "OK"}, false},
      {"503", {.status = 503, .body = "ok"}, false},
      {"204", {.status = 204}, false},
      {"redirect", TestAnswer::redirect(302, "/api/health"), false},
      {"slow", {.status = 200, .body = "ok", .delay = 1s}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    primary_.answer("/api/health", row.health);
    const bool healthy = **block_on(runtime_->executor(), client_->probe_origin_health(0));
    EXPECT_EQ(healthy, row.healthy);
  }
}

TEST_F(FailoverTest, AConnectFailureResendsAPostToTheReserve) {
  ASSERT_TRUE(send("/rooms"));  // the primary is chosen
  primary_.stop();
  ASSERT_EQ(send("/join", "POST")->dump(), R"("joined")");
  EXPECT_EQ(reserve_.count("/api/join"), 1u);
  EXPECT_EQ(choice().choice, Choice::Reserve);
}

TEST_F(FailoverTest, ATimedOutPostSwitchesTheChoiceButIsNotResent) {
  primary_.answer_sequence("/api/health", {kHealthy, kSick});
  primary_.answer("/api/join", {.status = 200, .body = "{}", .delay = 2s});
  ASSERT_TRUE(send("/rooms"));
  const auto result = send("/join", "POST");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().as<TransportError>()->kind, TransportKind::Timeout);
  EXPECT_EQ(reserve_.count("/api/join"), 0u);
  EXPECT_EQ(choice().choice, Choice::Reserve);
  EXPECT_TRUE(origins_->reserve_in_use());
}

TEST_F(FailoverTest, AGatewayErrorOnAHealthyOriginIsRememberedThenMoved) {
  primary_.answer("/api/rooms", {.status = 503});
  const auto first = send("/rooms");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().as<RequestError>()->status, 503);
  ASSERT_EQ(choice().recent_failures.size(), 1u);
  EXPECT_EQ(choice().choice, Choice::Primary);
  EXPECT_EQ(reserve_.count("/api/rooms"), 0u);

  clock_.advance(10s);  // the same request again within 30 s: moved to the healthy reserve
  ASSERT_EQ(send("/rooms")->dump(), R"("rooms")");
  EXPECT_EQ(reserve_.count("/api/rooms"), 1u);
  EXPECT_EQ(choice().choice, Choice::Reserve);
  EXPECT_TRUE(choice().recent_failures.empty());
}

TEST_F(FailoverTest, RedirectsCountAsOriginFailuresButAreNeverRetriedInPlace) {
  primary_.answer("/api/rooms", TestAnswer::redirect(302, "/api/elsewhere"));
  clock_.set_auto_advance(true);
  const auto result = send("/rooms", "GET", true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().as<RequestError>()->status, 302);
  EXPECT_EQ(primary_.count("/api/rooms"), 1u);
  EXPECT_EQ(primary_.count("/api/elsewhere"), 0u);
  EXPECT_TRUE(clock_.sleeps().empty());
  EXPECT_EQ(choice().recent_failures.size(), 1u);
}

TEST_F(FailoverTest, RefusalsAreResultsWithoutProbes) {
  primary_.answer("/api/rooms", TestAnswer::json(401, R"({"error":"Sign in again"})"));
  primary_.answer("/api/join", TestAnswer::json(404, R"({"error":"No such room"})"));
  EXPECT_EQ(send("/rooms").error().as<RequestError>()->status, 401);
  EXPECT_EQ(send("/join", "POST", true).error().text(), "No such room");
  EXPECT_EQ(probes(primary_), 1u);  // the first decision only
  EXPECT_TRUE(choice().recent_failures.empty());
}

TEST_F(FailoverTest, RecentFailuresAreBoundedEmptiedAndExpire) {
  for (int i = 0; i < 33; ++i) primary_.answer("/api/f" + std::to_string(i), {.status = 502});
  for (int i = 0; i < 33; ++i) ASSERT_FALSE(send("/f" + std::to_string(i)));
  ASSERT_EQ(choice().recent_failures.size(), 32u);
  EXPECT_EQ(choice().recent_failures.front().path, "/f1");

  clock_.advance(31s);  // all expired: removed at the next lookup
  ASSERT_FALSE(send("/f0"));
  ASSERT_EQ(choice().recent_failures.size(), 1u);
  EXPECT_EQ(choice().recent_failures.front().path, "/f0");
}

TEST_F(FailoverTest, ARefusedCertificateIsWhyNoOriginCanBeReached) {
  // Both origins behind a certificate of a CA this client does not trust.
  const auto other = testing::make_test_certificates();
  TestServer primary(TestServer::Scheme::Https, other);
  TestServer reserve(TestServer::Scheme::Https, other);
  for (auto* server : {&primary, &reserve}) server->answer("/api/health", kHealthy);
  ServiceOrigins origins(FailoverPair{primary.origin(), reserve.origin()});
  ServiceClient client(ServiceClientConfig{.ca_pem = testing::test_certificates().ca_pem,
                                           .total_timeout = 300ms,
                                           .probe_timeout = 300ms,
                                           .clock = &clock_},
                       &origins);
  const auto refused =
      send_to_end(client, ServiceRequest::create(ServiceTarget::failover(), "tok", "/rooms",
                                                 std::nullopt, "GET", false, false));
  ASSERT_FALSE(refused);
  const auto* unreachable = refused.error().as<Unreachable>();
  ASSERT_NE(unreachable, nullptr) << refused.error().debug_string();
  ASSERT_TRUE(unreachable->cause.has_value());
  EXPECT_EQ(unreachable->cause->tls, TlsFailure::Certificate) << unreachable->cause->text;
  EXPECT_NE(refused.error().debug_string().find("certificate"), std::string::npos)
      << refused.error().debug_string();
  // Within the pause before the next checks the cause is still told.
  clock_.advance(500ms);
  const auto again =
      send_to_end(client, ServiceRequest::create(ServiceTarget::failover(), "tok", "/rooms",
                                                 std::nullopt, "GET", false, false));
  ASSERT_NE(again.error().as<Unreachable>(), nullptr);
  EXPECT_TRUE(again.error().as<Unreachable>()->cause.has_value());
}

TEST_F(FailoverTest, AHealthyFailedOriginIsNotReportedUnreachable) {
  reserve_.answer("/api/health", kSick);
  primary_.answer("/api/rooms", {.status = 503});
  ASSERT_TRUE(send("/join", "POST"));  // the primary is chosen
  ASSERT_FALSE(send("/rooms"));
  // The same failure again: the primary still says healthy, the reserve does not.
  const auto again = send("/rooms");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().as<RequestError>()->status, 503);
  EXPECT_EQ(choice().choice, Choice::Primary);
  ASSERT_EQ(send("/join", "POST")->dump(), R"("joined")");
}

TEST_F(FailoverTest, ANonJsonSuccessIsNeverSentTwiceForARequestWithEffects) {
  clock_.set_auto_advance(true);
  primary_.answer("/api/join", {.status = 200, .body = "<html>captive</html>"});
  primary_.answer("/api/rooms", {.status = 200, .body = "<html>captive</html>"});
  const auto join = send("/join", "POST", true);
  ASSERT_FALSE(join);
  EXPECT_EQ(join.error().as<TransportError>()->kind, TransportKind::Decode);
  EXPECT_EQ(primary_.count("/api/join"), 1u);
  EXPECT_EQ(reserve_.count("/api/join"), 0u);

  // A GET has no effects: it may move.
  primary_.answer("/api/health", kSick);
  ASSERT_EQ(send("/rooms", "GET", true)->dump(), R"("rooms")");
  EXPECT_EQ(reserve_.count("/api/rooms"), 1u);
}

TEST_F(FailoverTest, AnOriginFailureWithNoHealthyOtherPausesForASecond) {
  reserve_.answer("/api/health", kSick);
  ASSERT_TRUE(send("/rooms"));  // the primary is chosen
  primary_.stop();
  const auto failed = send("/join", "POST");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().as<TransportError>()->kind, TransportKind::Connect);
  EXPECT_EQ(choice().choice, Choice::None);
  EXPECT_EQ(choice().until, clock_.now() + 1s);
  EXPECT_FALSE(origins_->reserve_in_use());
  // Within the pause: "Can't reach Orvix" without probing.
  const size_t probed = probes(reserve_);
  EXPECT_NE(send("/rooms").error().as<Unreachable>(), nullptr);
  EXPECT_EQ(probes(reserve_), probed);
}

TEST_F(FailoverTest, AnOriginFailureOnTheReserveGoesBackToAHealthyPrimary) {
  primary_.answer_sequence("/api/health", {kSick, kHealthy});
  ASSERT_TRUE(send("/rooms"));
  ASSERT_EQ(choice().choice, Choice::Reserve);
  reserve_.stop();
  ASSERT_EQ(send("/rooms")->dump(), R"("rooms")");  // resent to the primary
  EXPECT_EQ(primary_.count("/api/rooms"), 1u);
  EXPECT_EQ(choice().choice, Choice::Primary);
  EXPECT_FALSE(choice().until.has_value());
  EXPECT_FALSE(origins_->reserve_in_use());
}

TEST_F(FailoverTest, AnOriginFailureOnTheReserveWithASickPrimaryPauses) {
  primary_.answer("/api/health", kSick);
  ASSERT_TRUE(send("/rooms"));
  ASSERT_EQ(choice().choice, Choice::Reserve);
  reserve_.stop();
  const auto failed = send("/rooms");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().as<TransportError>()->kind, TransportKind::Connect);
  EXPECT_EQ(choice().choice, Choice::None);
  EXPECT_EQ(choice().until, clock_.now() + 1s);
  EXPECT_TRUE(origins_->reserve_in_use());  // the byte keeps the origin chosen last
}

TEST_F(FailoverTest, ASuccessAfterARetryStoresTheOriginThatAnswered) {
  clock_.set_auto_advance(true);
  reserve_.answer("/api/health", kSick);
  primary_.answer_sequence("/api/health", {kHealthy, kSick});
  primary_.answer_sequence("/api/rooms", {{.status = 502}, TestAnswer::json(200, R"("rooms")")});
  // 502, both probes fail ("none" is stored), a wait of 500 ms, then the primary answers.
  ASSERT_EQ(send("/rooms", "GET", true)->dump(), R"("rooms")");
  EXPECT_EQ(clock_.sleeps(), (std::vector<runtime::SteadyClock::duration>{500ms}));
  EXPECT_EQ(choice().choice, Choice::Primary);
  EXPECT_FALSE(choice().until.has_value());
}

TEST_F(FailoverTest, AWaiterThatGoesStopsOnlyRequestsThatAskForIt) {
  primary_.answer("/api/health", {.status = 200, .body = "ok", .delay = 150ms});
  for (const bool abort_on_drop : {true, false}) {
    SCOPED_TRACE(abort_on_drop);
    primary_.clear_requests();
    auto request = ServiceRequest::create(ServiceTarget::failover(), "tok", "/rooms", std::nullopt,
                                          "GET", false, abort_on_drop);
    auto waiter =
        runtime::spawn(runtime_->executor(),
                       run_service_request(*client_, runtime_->executor(), std::move(request)));
    while (probes(primary_) == 0) std::this_thread::yield();  // the decision is probing
    waiter.abort();
    ASSERT_TRUE(block_on(runtime_->executor(), waiter.join()));
    std::this_thread::sleep_for(300ms);
    if (abort_on_drop) {
      // Aborted inside its probe: nothing sent, nothing decided, and the lock is free again.
      EXPECT_EQ(primary_.count("/api/rooms"), 0u);
      EXPECT_EQ(origins_->failover().lock().waiters(), 0u);
      EXPECT_EQ(choice().choice, Choice::None);
    } else {
      // Runs to its end: the decision is stored and the request is sent.
      EXPECT_EQ(primary_.count("/api/rooms"), 1u);
      EXPECT_EQ(choice().choice, Choice::Primary);
    }
  }
}

}  // namespace
}  // namespace orvix_core::http
