// Joining: the join answer, the retries of passing failures, and the failures that end there.
#include "apps/desktop/src/state/call/call_join.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/support/captured_log.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"

namespace orvix_desktop::call::testing {
namespace {

namespace http = orvix_core::http;
using std::chrono::seconds;

// Checks how a call gets from a join request to the engine's join, and what becomes of a request
// that fails. Apart from the table of failure kinds, the tests queue answers on the fake host,
// start a call, move the fake clock and read what the call shows, asked for and passed to the
// engine. An answer has to be queued before the step that is to take it, because a request that
// finds none waits. Passing failures lead to another request, a refused session ends the leg, and
// other failures stay on the call as a problem.
http::ServiceResult failure(http::ServiceError::Kind kind) {
  return std::unexpected(http::ServiceError(std::move(kind)));
}
// The text is built from the code, so a test can tell that the words shown came from the answer
// itself: 404 has to show up as "status 404".
http::ServiceResult status(std::uint16_t code) {
  return failure(http::RequestError{code, fmt::format("status {}", code)});
}

using CallJoinTest = CallFixture;

// A first join that keeps failing for a passing reason is tried again after the back-off table,
// and the call's card says why and when, counting down, until a join goes through.
TEST_F(CallJoinTest, PassingFailuresAreTriedAgainAfterTheBackOffTableAndSaySo) {
  // Seven failures use up every step of the table and repeat its last one; the eighth answer,
  // taken at 90 s, is the one that succeeds.
  for (int i = 0; i < 7; ++i) host->join_answers.push_back(failure(http::Unreachable{}));
  host->join_answers.push_back(join_answer("me:1"));
  const auto t0 = executor.now();
  const auto hint = [&] {
    const auto h = mute_hint_text(read(), false, executor.now());
    return h ? h->text : std::string();
  };
  start(false);
  EXPECT_EQ(hint(), "Can't reach Orvix. Trying again in 1 s.");
  // The clock stands at 16 s and the next try is due at 30 s, hence the 14 s in the hint.
  executor.advance(seconds(16));  // failures at 0, 1, 3, 7 and 15 s; the next try at 30 s
  EXPECT_EQ(hint(), "Can't reach Orvix. Trying again in 14 s.");
  int renders = 0;
  // Watching starts only now, so the renders caused by the earlier failures are not counted; no
  // try falls into the next three seconds, which leaves the countdown alone to cause them.
  auto watch = app.observe(call->id(), [&](kit::App&) { ++renders; });
  executor.advance(seconds(3));
  EXPECT_EQ(renders, 3) << "the card counts down once a second";
  EXPECT_EQ(hint(), "Can't reach Orvix. Trying again in 11 s.");
  executor.advance(seconds(41));  // the seventh failure, at 60 s
  EXPECT_EQ(hint(), "Can't reach Orvix. Trying again in 30 s.");
  // This goes to 100 s, past the try at 90 s, so a further request after the successful one would
  // show up in the list unless it were due later.
  executor.advance(seconds(40));
  std::vector<long> at;
  for (auto sent : host->join_requests) {
    at.push_back(std::chrono::duration_cast<seconds>(sent - t0).count());
  }
  // 1, 2, 4, 8 and 15 s after the first five failures, 30 s after each later one.
  EXPECT_EQ(at, (std::vector<long>{0, 1, 3, 7, 15, 30, 60, 90}));
  EXPECT_EQ(engine->joins.size(), 1u);
  EXPECT_FALSE(read().problem);
  EXPECT_EQ(hint(), "Joining\u2026") << "the join went through: the engine connects";
}

// The reason is the service's own words, or the program's sentence for the failure's kind.
TEST_F(CallJoinTest, TheReasonIsTheServicesOwnWordsOrASentence) {
  struct Row {
    http::ServiceError::Kind error;
    std::string hint;
  };
  const std::vector<Row> rows = {
      {http::RequestError{503, "The service is busy."},
       "The service is busy. Trying again in 1 s."},
      {http::TransportError{.kind = http::TransportKind::Timeout,
                            .text = "timed out (http://127.0.0.1:9/api/join): after 15000 ms"},
       "Orvix didn't answer in time. Trying again in 1 s."},
      {http::TransportError{.kind = http::TransportKind::Connect,
                            .text = "could not connect (http://127.0.0.1:9/api/join): refused"},
       "Can't reach Orvix. Trying again in 1 s."},
  };
  // The clock does not move between the rows, so the first back-off step is still whole and every
  // hint ends in 1 s.
  for (const auto& row : rows) {
    host->join_answers.push_back(failure(row.error));
    start(false);
    const auto h = mute_hint_text(read(), false, executor.now());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text, row.hint);
    // A failure that will be tried again is no alert, unlike a problem, which is shown as one.
    EXPECT_FALSE(h->alert);
  }
}

// The status rows mark the edges: 500 to 599 pass, 600 does not, and of the 4xx codes listed only
// 408 and 429 do. A kind moved across this line changes whether a first join goes on by itself or
// stops with a problem.
TEST_F(CallJoinTest, WhichFailuresAreTriedAgain) {
  struct Row {
    http::ServiceError::Kind error;
    bool transient;
  };
  const std::vector<Row> rows = {
      {http::Unreachable{}, true},
      {http::RequestError{408, "x"}, true},
      {http::RequestError{429, "x"}, true},
      {http::RequestError{500, "x"}, true},
      {http::RequestError{503, "x"}, true},
      {http::RequestError{599, "x"}, true},
      {http::RequestError{404, "x"}, false},
      {http::RequestError{400, "x"}, false},
      {http::RequestError{600, "x"}, false},
      {http::TransportError{.kind = http::TransportKind::Connect}, true},
      {http::TransportError{.kind = http::TransportKind::Timeout}, true},
      {http::TransportError{.kind = http::TransportKind::Request}, true},
      {http::TransportError{.kind = http::TransportKind::Body}, true},
      {http::TransportError{.kind = http::TransportKind::Decode}, false},
      {http::TransportError{.kind = http::TransportKind::Builder}, false},
      {http::StartError{"no runtime"}, false},
  };
  for (const auto& row : rows) {
    const http::ServiceError error(row.error);
    EXPECT_EQ(is_transient_join_error(error), row.transient) << error.debug_string();
  }
}

TEST_F(CallJoinTest, AFailureThatIsNotPassingShowsItsTextAndStaysJoining) {
  host->join_answers.push_back(status(404));
  start(false);
  // The first retry would come after 1 s, so 100 s without a second request shows that none was
  // planned.
  executor.advance(seconds(100));
  EXPECT_EQ(host->join_requests.size(), 1u);
  EXPECT_EQ(read().problem, "status 404");
  EXPECT_EQ(read().leg, Leg::Joining);
}

// A 401 is handled apart from the other failures: it leaves no problem text, and the host is told
// which room and which token were refused.
TEST_F(CallJoinTest, ARefusedSessionEndsTheLegAndExpiresTheSession) {
  host->join_answers.push_back(status(401));
  start(false);
  EXPECT_EQ(read().leg, Leg::Ended);
  EXPECT_FALSE(read().problem);
  ASSERT_EQ(host->expired_sessions.size(), 1u);
  EXPECT_EQ(host->expired_sessions[0].first, "room-1");
  EXPECT_EQ(host->expired_sessions[0].second, "token");
  executor.advance(seconds(100));
  EXPECT_EQ(host->join_requests.size(), 1u);
}

// The missing field is named in the log; the person reads a sentence.
TEST_F(CallJoinTest, AnAnswerWithoutATokenSaysTheAnswerDoesNotRead) {
  auto answer = join_answer("me:1");
  answer.erase("token");
  host->join_answers.push_back(answer);
  // The capture has to exist before the call starts, because the answer is read, and the missing
  // field logged, within start.
  const desktop_test::CapturedLog log;
  start(false);
  ASSERT_TRUE(read().problem);
  EXPECT_EQ(*read().problem, sentences::kOrvixAnswerUnreadable);
  EXPECT_NE(log.text().find("token"), std::string::npos) << log.text();
  EXPECT_TRUE(engine->joins.empty());
}

// The principal is the part of the identity before its first colon: "ann:device:2" gives "ann",
// and ":x" gives an empty one. A missing or blank room name leaves the call's own name, while "
// Design " is taken with its spaces.
TEST_F(CallJoinTest, TheAnswerNamesTheUnsavedRoomAndTheUsersPrincipal) {
  struct Row {
    std::optional<std::string> room_name;
    std::string identity;
    std::string expected_name;
    std::string expected_principal;
  };
  const std::vector<Row> rows = {
      {std::nullopt, "ann:device:2", "Call", "ann"},
      {"   ", "ann", "Call", "ann"},
      {" Design ", ":x", " Design ", ""},
  };
  for (const auto& row : rows) {
    auto answer = join_answer(row.identity);
    if (row.room_name) answer["room_name"] = *row.room_name;
    host->join_answers.push_back(answer);
    auto owned = std::make_unique<FakeCallEngine>();
    // The call is made here rather than by the fixture's start because the answer's room name is
    // looked at for an unsaved target.
    auto c = create_call(app, CallTarget{.room = "r", .name = "Call", .unsaved = true},
                         {.session = {.server = "http://127.0.0.1:9", .token = "t"},
                          .host = host,
                          .engine = std::move(owned)});
    executor.run_until_idle();
    EXPECT_EQ(app.read(c).room_name, row.expected_name);
    EXPECT_EQ(app.read(c).identity, row.expected_principal);
    // The call keeps the principal, but its own member keeps the full identity with the device
    // part.
    EXPECT_EQ(app.read(app.read(c).me).identity, row.identity);
  }
}

TEST_F(CallJoinTest, LeavingCancelsAJoinInFlightAndANewJoinReplacesTheOld) {
  start(false);  // no answer yet: the request waits
  ASSERT_EQ(host->join_requests.size(), 1u);
  // Both joins are spawned inside one update, so the executor cannot run the first before the
  // second replaces it. The count therefore goes from 1 to 2, not to 3.
  update([](Call& c, kit::Context<Call>& cx) {
    spawn_call_join(c, seconds(0), cx);
    spawn_call_join(c, seconds(0), cx);
  });
  // The first replacement was dropped before it ran: only the last attempt asks.
  EXPECT_EQ(host->join_requests.size(), 2u);
  update([](Call& c, kit::Context<Call>& cx) { end_call_leg(c, true, cx); });
  // The answers come after the leg has ended, one for each request made so far. A request that had
  // outlived its cancelling would take one and leave fewer than two.
  host->join_answers.push_back(join_answer("me:1"));
  host->join_answers.push_back(join_answer("me:1"));
  executor.advance(seconds(1));
  EXPECT_TRUE(engine->joins.empty());
  EXPECT_EQ(host->join_answers.size(), 2u);  // no waiting request took an answer
}

TEST_F(CallJoinTest, ARejoinRetriesConnectFailuresTheEngineMarksAsWorthIt) {
  start();
  connect();
  // The true flag makes the loss one to rejoin from, and the count of rejoins starts at 0, which
  // is different from having no count at all.
  send(orvix_core::call::event::Disconnected{"SignalClose", true});
  EXPECT_EQ(read().leg, Leg::Joining);
  EXPECT_EQ(read().rejoin, 0u);
  EXPECT_EQ(engine->joins.size(), 1u);  // the rejoin's answer is not there yet
  host->join_answers.push_back(join_answer("me:1"));
  // One millisecond is enough because the first rejoin asks at once; only the tries after it wait
  // for a back-off.
  executor.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(engine->joins.size(), 2u);

  // A failed connect raises the count from 0 to 1, and the next join reaches the engine 1 s later.
  send(orvix_core::call::event::ConnectFailed{"connect failed: timed out", true});
  EXPECT_EQ(read().rejoin, 1u);
  host->join_answers.push_back(join_answer("me:1"));
  executor.advance(seconds(1));
  EXPECT_EQ(engine->joins.size(), 3u);

  // With the flag false the failure becomes a problem even in the middle of a rejoin, and its
  // sentence is chosen by the error kind.
  send(orvix_core::call::event::ConnectFailed{"connect failed: refused", false,
                                              livekit::ErrorKind::Refused});
  EXPECT_EQ(read().problem, sentences::kCallRefused) << "a sentence, not the engine's text";
}

}  // namespace
}  // namespace orvix_desktop::call::testing
