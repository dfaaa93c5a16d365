// Joining: the join request, the retry rule of a failed connection and the engine's join on the
// fake media server.
#include "core/call/join.h"

#include <gtest/gtest.h>

#include "core/call/engine.h"
#include "core/http/testing/test_server.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/store/service_records_json.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using livekit::Error;
using livekit::ErrorKind;
using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;

// The room name holds a slash, a space and a letter outside ASCII. It travels in the JSON body and
// not in the path, so the path stays "/join" and the name needs no URL escaping.
TEST(CallJoin, RequestIsPostOfTheRoomAlone) {
  auto request = join_request(http::ServiceTarget::failover(), "room/1 ä", std::nullopt);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/join");
  ASSERT_TRUE(request.body);
  EXPECT_EQ(request.body->dump(), R"({"room":"room/1 ä"})");
  EXPECT_FALSE(request.token) << "no token, no authorisation";
  EXPECT_TRUE(request.retry);
  EXPECT_TRUE(request.abort_on_drop);
  EXPECT_TRUE(request.target.is_failover());

  auto with_token = join_request(http::ServiceTarget::server("https://s.test/"), "r", "tok");
  EXPECT_EQ(with_token.token, "tok");
  EXPECT_EQ(with_token.target.address(), "https://s.test/");
}

TEST(CallJoin, RetryRuleOfFailedConnections) {
  struct Case {
    const char* name;
    // Empty when the failure did not come from the room client; such a failure is not retried.
    std::optional<Error> error;
    bool retry;
  };
  // Faults that may pass are retried: no route, time-outs, undecodable answers, closed connections
  // and bridge faults. Of the refusals only 408, 429 and the two 5xx statuses are, while one
  // without a status is final. The last case has the same kind as "unreachable" but is not
  // retried, so the certificate flag must be looked at before the kind.
  const Case cases[] = {
      {"not the room client", std::nullopt, false},
      {"unreachable", Error{ErrorKind::Unreachable, "no route"}, true},
      {"time-out", Error{ErrorKind::Timeout, "timed out"}, true},
      {"undecodable", Error{ErrorKind::Protocol, "garbage"}, true},
      {"closed", Error{ErrorKind::Closed, "closed"}, true},
      {"bridge fault", Error{ErrorKind::Internal, "bridge"}, true},
      {"bad address or token", Error{ErrorKind::InvalidArgument, "malformed"}, false},
      {"not allowed", Error{ErrorKind::NotAllowed, "no"}, false},
      {"server asked to leave", Error{ErrorKind::Refused, "turned down", std::nullopt}, false},
      {"401", Error{ErrorKind::Refused, "refused", 401}, false},
      {"403", Error{ErrorKind::Refused, "refused", 403}, false},
      {"404", Error{ErrorKind::Refused, "refused", 404}, false},
      {"408", Error{ErrorKind::Refused, "refused", 408}, true},
      {"429", Error{ErrorKind::Refused, "refused", 429}, true},
      {"500", Error{ErrorKind::Refused, "refused", 500}, true},
      {"503", Error{ErrorKind::Refused, "refused", 503}, true},
      {"certificate not trusted",
       Error{.kind = ErrorKind::Unreachable, .message = "tls", .certificate_refused = true},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message chain is the same in each case, so the verdict can depend only on the room
    // client's error.
    CallError error{{"audio device", "no sound server"}, c.error};
    EXPECT_EQ(retry_after_connect_failure(error), c.retry);
  }
  // The parts of the chain are joined with ": " behind "connect failed". With no room error
  // attached, both flags stay false.
  const auto failed = connect_failed_event({{"audio device", "no sound server", "gone"}, {}});
  EXPECT_EQ(failed.message, "connect failed: audio device: no sound server: gone");
  EXPECT_FALSE(failed.retry);
  EXPECT_FALSE(failed.certificate_refused);
  const auto untrusted = connect_failed_event(CallError::from_room(
      Error{.kind = ErrorKind::Unreachable, .message = "tls", .certificate_refused = true}));
  EXPECT_TRUE(untrusted.certificate_refused) << "the desktop tells this failure apart";
  EXPECT_FALSE(untrusted.retry);
}

class CallEngineJoin : public test::EngineTest {
 protected:
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice:1", .name = "Alice"});
    // Each join gets an identity of its own from the service.
    bus_->add_token("tok-a2", {.room = "r1", .identity = "alice:2", .name = "Alice"});
    // Bob is in the room and already away before the engine joins, so no later change of his
    // attribute can be the cause of the MemberAway that a test sees.
    bus_->add_participant("r1",
                          {.identity = "bob", .name = "Bob", .attributes = {{"orvix.away", "1"}}});
    // One attempt per join: a scripted failure is then what the engine sees.
    start({.room_options = {.join_retries = 0}});
    engine_->init_state();
  }

  // Only the token varies. The identity given here is always "alice:1", yet a join with "tok-a2"
  // is reported as "alice:2", so the connected identity is the one that the server holds for the
  // token.
  static store::JoinInfo info(std::string token) {
    return {.room_name = "Design",
            .identity = "alice:1",
            .url = "wss://media.test",
            .token = std::move(token),
            .poke_key = "pk"};
  }

};

TEST_F(CallEngineJoin, ConnectsAndRecordsTheConnection) {
  // An identity becomes known only by connecting with it. Bob stays unknown although he is in the
  // room, because the check is about the engine's own identities.
  EXPECT_FALSE(engine_->is_known_identity("alice:1"));
  engine_->join_room(info("tok-a"));
  auto connected = events_->wait_for<event::Connected>();
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->room_name, "Design");
  EXPECT_EQ(connected->local_identity, "alice:1");
  EXPECT_EQ(connected->remote_identities, std::vector<std::string>{"bob"});
  auto away = events_->wait_for<event::MemberAway>();
  ASSERT_TRUE(away) << "a member already away is reported at connection";
  EXPECT_EQ(away->identity, "bob");
  EXPECT_TRUE(engine_->is_known_identity("alice:1"));
  EXPECT_FALSE(engine_->is_known_identity("bob"));
  // The engine's threads change this state too, so the lock is held until the last field has been
  // compared.
  auto lock = engine_->state_handle()->lock();
  const auto& state = engine_->state_handle()->state();
  EXPECT_TRUE(state.room);
  EXPECT_EQ(state.poke_key, "pk");
  // One join makes this 1; the test of two joins in a row ends at 2.
  EXPECT_EQ(state.call_generation, 1u);
  EXPECT_TRUE(state.connected_once);
  const auto segments = traffic_snapshot(state.traffic);
  ASSERT_EQ(segments.size(), 1u) << "the connection began a segment";
  EXPECT_EQ(segments[0].room_sid, "RM_r1");
}

TEST_F(CallEngineJoin, EventsAfterTheReceiverWentAreDroppedQuietly) {
  // The receiver is dropped before the join, so every event of this connection has nowhere to go.
  // The join is therefore followed through the state and not through events.
  events_.reset();
  engine_->join_room(info("tok-a"));
  EXPECT_TRUE(eventually([&] {
    auto lock = engine_->state_handle()->lock();
    return engine_->state_handle()->state().room != nullptr;
  }));
}

TEST_F(CallEngineJoin, FailedConnectionsBecomeConnectFailed) {
  struct Case {
    Error error;
    bool retry;
  };
  const Case cases[] = {
      {{ErrorKind::Refused, "the media server refused the token", 403}, false},
      {{ErrorKind::Refused, "too many requests", 429}, true},
      {{ErrorKind::Timeout, "the media server did not answer the join in time"}, true},
      {{ErrorKind::InvalidArgument, "media server address is malformed"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    // The failure is set before the join that is to meet it, and each case waits for its result
    // before the next one is scripted.
    bus_->script_connect_failure(c.error);
    engine_->join_room(info("tok-a"));
    // The filter matches this case's own message, so a failure left over from an earlier case
    // cannot satisfy it.
    auto failed = events_->wait_for<event::ConnectFailed>(
        [&](const event::ConnectFailed& e) { return e.message.ends_with(c.error.message); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "connect failed: " + c.error.message);
    EXPECT_EQ(failed->retry, c.retry);
  }
  // A token the server does not know; the message never carries the token itself.
  engine_->join_room(info("tok-unknown"));
  // Nothing is scripted for this join: the fake server itself answers 401 to a token that was
  // never added.
  auto refused = events_->wait_for<event::ConnectFailed>(
      [](const event::ConnectFailed& e) { return e.message.find("401") != std::string::npos; });
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->retry);
  EXPECT_EQ(refused->message.find("tok-unknown"), std::string::npos);
  // None of the five joins may have connected.
  EXPECT_EQ(events_->count<event::Connected>(), 0u);
}

TEST_F(CallEngineJoin, TheNewestJoinWins) {
  // Capturing starts before the joins, so the line about the overtaken connection cannot be
  // missed.
  LogCapture log;
  // The delay keeps the first connection under way while the second join is asked for. Without it
  // the first could finish before it is overtaken.
  bus_->set_connect_delay(std::chrono::milliseconds(30));
  engine_->join_room(info("tok-a"));
  engine_->join_room(info("tok-a2"));
  auto connected = events_->wait_for<event::Connected>();
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->local_identity, "alice:2");
  EXPECT_TRUE(log.wait_for("a connection overtaken by another: closing it"));
  // The 200 ms leave room for a wrong second event to show itself before the count is taken as
  // final.
  EXPECT_EQ(events_->count<event::Connected>(std::chrono::milliseconds(200)), 1u);
  EXPECT_FALSE(engine_->is_known_identity("alice:1")) << "the overtaken one touched no state";
  // The close goes on after the log line, so the list of members is polled until the first
  // identity has gone from it.
  ASSERT_TRUE(eventually([&] {
    const auto ids = bus_->identities("r1");
    return std::find(ids.begin(), ids.end(), "alice:1") == ids.end();
  })) << "the overtaken connection was closed";
  auto lock = engine_->state_handle()->lock();
  // Both joins counted, although the first never became the current connection. A difference in
  // this number is how an older attempt can be told from the newest.
  EXPECT_EQ(engine_->state_handle()->state().call_generation, 2u);
}

}  // namespace
}  // namespace orvix_core::call

namespace orvix_core::call {
namespace {

// The join request over loopback HTTPS through the service client.
class CallJoinRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = runtime::Runtime::start({.name = "orvix-http", .workers = 1});
    ASSERT_TRUE(started) << started.error();
    runtime_ = std::move(*started);
    // The fake clock moves on by itself, so waits that the client measures with it need no real
    // time.
    clock_.set_auto_advance(true);
    client_ = std::make_unique<http::ServiceClient>(
        http::ServiceClientConfig{.ca_pem = http::testing::test_certificates().ca_pem,
                                  .clock = &clock_},
        nullptr);
  }

  http::ServiceResult join(std::optional<std::string> token) {
    // The target ends in "/" and the request's own path is "/join", but the server sees
    // "/api/join": the client adds the "/api" part.
    auto target = http::ServiceTarget::server(server_.origin() + "/");
    auto done = runtime::testing::block_on(
        runtime_->executor(), request_join(*client_, runtime_->executor(), std::move(target),
                                           "room 1/ä", std::move(token)));
    // Either layer may be empty when the request did not finish. Both cases become an error named
    // "hung", so a test fails on its assertion and does not read a missing value.
    if (!done || !*done) return std::unexpected(http::ServiceError(http::StartError{"hung"}));
    return std::move(**done);
  }

  // Members are destroyed in reverse order, so the client goes first, while the server, the clock
  // it points to and the runtime still exist. Keep it declared last.
  std::unique_ptr<runtime::Runtime> runtime_;
  runtime::testing::FakeSteadyClock clock_;
  http::testing::TestServer server_;
  std::unique_ptr<http::ServiceClient> client_;
};

TEST_F(CallJoinRequest, PostsTheRoomAndReadsTheAnswer) {
  server_.answer("/api/join", http::testing::TestAnswer::json(200, R"({"room_name":"Design",
      "identity":"u1:abc","url":"wss://media.test","token":"jwt","poke_key":"pk"})"));
  auto answer = join(std::nullopt);
  ASSERT_TRUE(answer) << answer.error().debug_string();
  // The client returns the answer undecoded, so the fields are checked through the same reader
  // that the store offers for join info.
  auto info = store::deserialize_join_info(*answer);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->identity, "u1:abc");
  EXPECT_EQ(info->url, "wss://media.test");
  EXPECT_EQ(info->poke_key, "pk");

  (void)join("secret-token");
  // The second join is made only for its headers, and its answer is ignored. The server keeps the
  // requests in the order they came, so the first is the one without a token.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path(), "/api/join");
  EXPECT_EQ(requests[0].body, R"({"room":"room 1/ä"})");
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt) << "no token, no authorisation";
  EXPECT_EQ(requests[1].header("authorization"), "Bearer secret-token");
}

TEST_F(CallJoinRequest, RefusalIsTheServicesError) {
  server_.answer("/api/join", http::testing::TestAnswer::json(403, R"({"error":"Not invited"})"));
  auto answer = join("tok");
  ASSERT_FALSE(answer);
  // The error can hold different kinds of failure. The cast gives a null pointer unless this is a
  // refusal by the service, so the pointer is asserted before it is used.
  const auto* refused = answer.error().as<http::RequestError>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // The message is the text of the "error" field and not the raw JSON body.
  EXPECT_EQ(refused->message, "Not invited");
}

}  // namespace
}  // namespace orvix_core::call
