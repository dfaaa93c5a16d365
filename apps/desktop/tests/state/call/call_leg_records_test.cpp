// The record a call leg leaves for the history: what it holds, and when it is written.
#include "apps/desktop/src/state/call/call_join.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/tests/state/call/call_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
using orvix_core::store::CallEventKind;
using orvix_core::store::Traffic;
using std::chrono::seconds;

// Drives a call through its leg and checks the record it emits when the leg is over. A test starts
// the call, subscribes to its records, feeds engine events in, and then leaves, quits or lets the
// rejoin window run out. A record comes out at once unless the engine's leave still runs or a
// transcript of this computer has yet to report its end. The helpers for a lost server share the
// fixture's call, engine and host, so the loss has to be set up before the failing tries are
// played.
class CallLegRecords : public CallFixture {
 protected:
  // The subscription is tied to the id of the current call, so this has to come after the call is
  // created and again for each new call. It does not empty the list; tests that loop over several
  // calls clear it themselves.
  void watch_records() {
    subscription_ = app.subscribe<CallRecord>(
        call->id(), [this](const CallRecord& r, kit::App&) { records.push_back(r); });
  }
  void leave() {
    update([](Call& c, kit::Context<Call>& cx) { end_call_leg(c, true, cx); });
  }
  // Transcript lines carry wall-clock times, while the record counts from the call's start. Adding
  // an offset to this value gives a line whose time in the record is that offset.
  std::uint64_t start_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          read().started_wall.time_since_epoch())
                                          .count());
  }
  // Connected with Ann for `together`, then the server goes: the connection is lost for good.
  void lose_the_server_after(Duration together) {
    start();
    watch_records();
    connect();
    send(ev::MemberJoined{"ann:1", "Ann Lee"});
    executor.advance(together);
    send(ev::Disconnected{"SignalClose", true});
    // The service answers the rejoin, so the engine is asked to join once more. That join is left
    // open, and the test decides how it fails. No time passes here, so the clock still shows the
    // moment of the loss.
    host->join_answers.push_back(join_answer("me:1"));
    executor.run_until_idle();
  }
  // Every try to join again fails, until there is no try left (or `limit` has passed).
  void fail_every_try(Duration limit) {
    const Instant until = executor.now() + limit;
    // The count is an optional: a first rejoin holds 0 and still keeps the loop going, and only an
    // empty value ends it.
    while (read().rejoin && executor.now() < until) {
      const std::size_t before = engine->joins.size();
      // The answer is queued before the failure is sent, so the next request to the service
      // succeeds and the engine's connect is the only thing that fails.
      host->join_answers.push_back(join_answer("me:1"));
      send(ev::ConnectFailed{"connect failed: timed out", true});
      // Waits out the back-off until the engine has a new join, so that the next failure belongs
      // to a new try and not to the one already failed.
      while (read().rejoin && engine->joins.size() == before && executor.now() < until) {
        executor.advance(std::chrono::milliseconds(500));
      }
    }
  }
  std::vector<CallRecord> records;

 private:
  kit::Subscription subscription_;
};

// A call joined by a link to a room that is not saved here: the history shows it by the room's
// name, unless the room is a quick call's.
TEST_F(CallLegRecords, ALinkToANamedRoomIsNotAOneTimeCall) {
  for (const auto& [name, one_time] :
       {std::pair<std::string, bool>{"Link room", false}, {"Quick call", true}}) {
    SCOPED_TRACE(name);
    auto answer = join_answer("me:1");
    answer["room_name"] = name;
    host->join_answers.push_back(answer);
    auto owned = std::make_unique<FakeCallEngine>();
    // The fixture's engine and call are pointed at the new ones because connect and leave act on
    // them. The raw pointer has to be taken before the engine is moved into the call.
    engine = owned.get();
    call = create_call(app, CallTarget{.room = "room-9", .name = "Call", .unsaved = true},
                       {.session = {.server = "http://127.0.0.1:9", .name = "Me", .token = "t"},
                        .host = host,
                        .engine = std::move(owned)});
    executor.run_until_idle();
    records.clear();
    watch_records();
    connect();
    leave();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].room_name, name);
    // Both targets are unsaved, so it is the name from the join answer that decides.
    EXPECT_EQ(records[0].one_time, one_time);
  }
}

TEST_F(CallLegRecords, ALegThatRanKeepsItsPeopleTimelineTranscriptRecordingsAndTraffic) {
  start();
  watch_records();
  connect();
  const auto t0 = start_ms();
  // The call takes the traffic from the engine when the leg ends, so setting it any time before
  // the leave is enough.
  engine->traffic = {{"RM_1", 10, 20}};
  send(ev::MemberJoined{"bob:1", "Bob Stone"});
  // Bob joins before Ann, yet the record lists Ann first: the people are sorted by name. Bob also
  // stays in the list after he has left.
  send(ev::MemberJoined{"ann:1", "Ann Lee"});
  send(ev::MemberTranscribing{"ann:1", "parakeet-tdt-0.6b-v3"});
  // Ann's computer transcribes this line, but the speaker is this user, so it is recorded as mine
  // and under the user's own name.
  send(line("ann:1", 1, "me:1", "hello", t0 + 2'500));
  send(line("ann:1", 2, "bob:1", "hi", t0 + 3'000));
  send(ev::RecordingStarted{"/rec/a.mp4", 1, false});
  executor.advance(seconds(65));
  send(ev::RecordingSaved{{"/rec/a.mp4", 65, 100}});
  send(ev::MemberLeft{"bob:1"});
  leave();

  ASSERT_EQ(records.size(), 1u) << "no leave runs and nobody transcribes here: written at once";
  const CallRecord& r = records[0];
  EXPECT_EQ(r.room_id, "room-1");
  EXPECT_EQ(r.room_name, "Standup");
  EXPECT_EQ(r.people, (std::vector<std::string>{"Ann Lee", "Bob Stone"}));
  EXPECT_EQ(r.traffic, (std::vector<Traffic>{{"RM_1", 10, 20}}));
  // The part of "me:1" before the colon.
  EXPECT_EQ(r.traffic_principal, "me");
  EXPECT_EQ(r.duration, seconds(65));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(*r.started, read().started_wall);
  ASSERT_EQ(r.recordings.size(), 1u);
  EXPECT_EQ(r.recordings[0].path, "/rec/a.mp4");
  ASSERT_EQ(r.transcript.size(), 2u) << "the timeline's events are not said lines";
  EXPECT_EQ(r.transcript[0].at_ms, 2'500);
  EXPECT_EQ(r.transcript[0].who, "Me Myself");
  EXPECT_TRUE(r.transcript[0].mine);
  EXPECT_EQ(r.transcript[1].who, "Bob Stone");
  EXPECT_FALSE(r.transcript[1].mine);
  std::vector<CallEventKind> kinds;
  for (const auto& e : r.events) kinds.push_back(e.what);
  // The one Left is Bob's. Ann is still there at the leave, and neither she nor the user gets an
  // entry for it.
  EXPECT_EQ(kinds, (std::vector<CallEventKind>{
                       CallEventKind::Joined, CallEventKind::Joined,
                       CallEventKind::StartedTranscribing, CallEventKind::StartedRecording,
                       CallEventKind::StoppedRecording, CallEventKind::Left}));

  leave();  // an ended leg: nothing more
  update([](Call& c, kit::Context<Call>& cx) { end_call_leg(c, false, cx); });
  EXPECT_EQ(records.size(), 1u);
}

// The engine does report traffic and 30 s go by, but without a first connection none of it counts.
// The record itself is still written.
TEST_F(CallLegRecords, ALegThatNeverConnectedHasNoTimeNoStartAndNoTraffic) {
  start(false);
  watch_records();
  engine->traffic = {{"RM_1", 10, 20}};
  executor.advance(seconds(30));
  leave();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].duration, seconds(0));
  EXPECT_FALSE(records[0].started);
  EXPECT_TRUE(records[0].traffic.empty());
}

TEST_F(CallLegRecords, LeavingWhileTranscribingWaitsForTheLeaveAndTheTranscriptsEnd) {
  start();
  watch_records();
  connect();
  send(ev::TranscriptStarted{4});
  engine->leaving = true;
  leave();
  executor.advance(seconds(3));
  EXPECT_TRUE(records.empty()) << "the leave still runs";
  // The end of the leave is found by polling, so the clock has to move before the call can notice
  // it.
  engine->leaving = false;
  executor.advance(seconds(1));
  EXPECT_TRUE(records.empty()) << "this computer's transcript has not reported its end";
  // The claim number has to be the one the transcript started with; its end writes the record with
  // no time passing.
  send(ev::TranscriptStopped{std::nullopt, 4, false});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].events.back().what, CallEventKind::StoppedTranscribing);
  // Twenty seconds go past the ten-second limit for a held record, where a timer left running
  // would write a second one.
  executor.advance(seconds(20));
  EXPECT_EQ(records.size(), 1u) << "the leg timer writes nothing more";
}

TEST_F(CallLegRecords, ARecordHeldBackIsWrittenAtTheLatestTenSecondsAfterTheLeave) {
  start();
  watch_records();
  connect();
  send(ev::TranscriptStarted{4});
  leave();  // no leave runs; the transcript's end never comes
  executor.advance(seconds(9));
  EXPECT_TRUE(records.empty());
  executor.advance(seconds(1));
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(CallLegRecords, ARejoinStopsThisComputersTranscriptAndItsEndOnlySettlesTheLeg) {
  start();
  watch_records();
  connect();
  send(ev::TranscriptStarted{4});
  // The loss moves claim 4 from the running transcript to the stopped ones and notes that
  // transcribing should start again after the rejoin.
  send(ev::Disconnected{"SignalClose", true});
  EXPECT_EQ(read().stopped_claims, std::vector<std::uint64_t>{4});
  EXPECT_TRUE(read().restart_transcript);
  EXPECT_FALSE(read().transcriber);
  leave();
  EXPECT_TRUE(records.empty()) << "the stopped claim is outstanding";
  send(ev::TranscriptStopped{std::nullopt, 4, false});
  EXPECT_TRUE(read().stopped_claims.empty());
  EXPECT_EQ(records.size(), 1u);
}

// The media side alone gone (the engine's joins fail), or the whole server (the service's join
// requests fail too): either way the call ends once the rejoin window has passed.
TEST_F(CallLegRecords, AServerThatIsGoneEndsTheCallAfterTheRejoinWindow) {
  for (const bool service_gone : {false, true}) {
    SCOPED_TRACE(service_gone ? "the service is gone too" : "the media server is gone");
    records.clear();
    host->ended_sentences.clear();
    // The first round can leave a successful answer unused, and the second would then rejoin with
    // it.
    host->join_answers.clear();
    lose_the_server_after(seconds(20));
    const Instant lost = executor.now();
    EXPECT_EQ(mute_hint_text(read(), false, executor.now())->text, "Reconnecting\u2026");
    if (service_gone) {
      host->join_answers.clear();
      // The join already given to the engine has to fail first; only then does the call ask the
      // service again and meet its failures.
      send(ev::ConnectFailed{"connect failed: timed out", true});
      while (read().leg == Leg::Joining && executor.now() - lost < seconds(600)) {
        if (host->join_answers.empty()) {
          host->join_answers.push_back(
              std::unexpected(orvix_core::http::ServiceError(orvix_core::http::TransportError{
                  .kind = orvix_core::http::TransportKind::Connect, .text = "could not connect"})));
        }
        // A rejoin keeps this hint even when the service cannot be reached, whereas a first join
        // would give the reason and a countdown.
        EXPECT_EQ(mute_hint_text(read(), false, executor.now())->text, "Reconnecting\u2026");
        executor.advance(std::chrono::milliseconds(500));
      }
    } else {
      fail_every_try(seconds(600));
    }
    EXPECT_EQ(read().leg, Leg::Ended) << "not 'Reconnecting…' for ever";
    EXPECT_LE(executor.now() - lost, kRejoinWindow + seconds(1));
    EXPECT_EQ(host->ended_sentences, std::vector<std::string>{std::string(kConnectionGoneText)});
    EXPECT_TRUE(read().members.empty()) << "Ann's tile goes";
    const std::size_t joins = engine->joins.size();
    executor.advance(seconds(120));
    EXPECT_EQ(engine->joins.size(), joins) << "no try after the window";

    ASSERT_EQ(records.size(), 1u);
    // The time spent trying to rejoin is left out, and Ann's Left carries the same 20 s rather
    // than the moment the window ran out.
    EXPECT_EQ(records[0].duration, seconds(20)) << "the call's time ends when the connection went";
    ASSERT_FALSE(records[0].events.empty());
    const auto& left = records[0].events.back();
    EXPECT_EQ(left.what, CallEventKind::Left);
    EXPECT_EQ(left.who, "Ann Lee");
    EXPECT_EQ(left.at, 20u);
  }
}

TEST_F(CallLegRecords, QuittingWhileTheConnectionIsLostEndsTheRecordAtTheLoss) {
  lose_the_server_after(seconds(30));
  fail_every_try(seconds(40));  // still inside the window
  ASSERT_TRUE(read().rejoin);
  // About 70 s have passed since the connection, 40 of them without it; the record still has to
  // end at 30.
  update([](Call& c, kit::Context<Call>& cx) { end_call_leg(c, false, cx); });  // as at quit
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].duration, seconds(30));
  ASSERT_FALSE(records[0].events.empty());
  EXPECT_EQ(records[0].events.back().what, CallEventKind::Left);
  EXPECT_EQ(records[0].events.back().at, 30u);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
