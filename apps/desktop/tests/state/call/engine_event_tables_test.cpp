// The engine's connection, media-problem and recording events on the Call, as tables of the
// call's state before and what each event leaves behind.
#include <functional>

#include "apps/desktop/src/services/sentences/device_sentences.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/engine_events.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
using orvix_core::store::CallEventKind;
using std::chrono::seconds;

// Each test starts connected with Ann as the one other member. The start must come before the
// connect, because the events need a call to act on.
class EngineEventTables : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    send(ev::MemberJoined{"ann:1", "Ann Lee"});
  }
  // Counts joins in the engine's log, so clearing the log makes the count start again from zero.
  std::size_t joins() {
    return std::count_if(engine->log.begin(), engine->log.end(),
                         [](const std::string& l) { return l.starts_with("join_room"); });
  }
};

// The order of the checks decides the outcome: an ended or stepped-away call is settled whatever
// the retry flag says, and a call on hold makes this one end instead of showing a problem. A
// rejoin needs a connected leg and a loss worth retrying.
TEST_F(EngineEventTables, ALostConnectionRejoinsEndsTheLegOrShowsTheReason) {
  enum class Outcome { Rejoins, Ends, Problem, Nothing };
  struct Row {
    const char* name;
    std::function<void(Call&)> state;
    bool retry;
    Outcome outcome;
  };
  const Row rows[] = {
      {"stepped away: the held call ends", [](Call& c) { c.away = true; }, true, Outcome::Ends},
      {"connected and worth retrying: rejoins", [](Call&) {}, true, Outcome::Rejoins},
      {"already ended: nothing", [](Call& c) { c.leg = Leg::Ended; }, true, Outcome::Nothing},
      {"a call on hold: this one ends", [](Call& c) { c.held_room_name = "Other"; }, false,
       Outcome::Ends},
      {"joining with a call on hold: this one ends",
       [](Call& c) { c.leg = Leg::Joining, c.held_room_name = "Other"; }, true, Outcome::Ends},
      {"not worth retrying: the reason", [](Call&) {}, false, Outcome::Problem},
      {"still joining: the reason", [](Call& c) { c.leg = Leg::Joining; }, true, Outcome::Problem},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row gets a fresh call, since the row before may have ended its leg or left a rejoin
    // running.
    call.reset();
    start();
    connect();
    send(ev::MemberJoined{"ann:1", "Ann Lee"});
    update([&](Call& c, kit::Context<Call>&) { row.state(c); });
    const Leg before = read().leg;
    // Cleared after the setup, so that the setup's own join isn't counted and an untouched log
    // proves that nothing happened.
    engine->log.clear();
    host->join_answers.push_back(join_answer("me:1"));
    int records = 0;
    auto subscription =
        app.subscribe<CallRecord>(call->id(), [&](const CallRecord&, kit::App&) { ++records; });

    send(ev::Disconnected{"SignalClose", row.retry});
    switch (row.outcome) {
      case Outcome::Rejoins:
        EXPECT_EQ(read().leg, Leg::Joining);
        // Zero means a rejoin is under way with no failed try yet; an empty value would mean no
        // rejoin at all.
        EXPECT_EQ(read().rejoin, 0u);
        EXPECT_EQ(joins(), 1u);
        EXPECT_EQ(read().members.size(), 1u) << "members stay until the new connection";
        break;
      case Outcome::Ends:
        EXPECT_EQ(read().leg, Leg::Ended);
        EXPECT_EQ(records, 1);
        EXPECT_FALSE(read().problem);
        break;
      case Outcome::Problem:
        // A problem is shown without changing the leg, so the joining row stays joining and the
        // connected one stays connected.
        EXPECT_EQ(read().leg, before);
        EXPECT_EQ(read().problem, sentences::kCallConnectionLost);
        EXPECT_EQ(joins(), 0u);
        break;
      case Outcome::Nothing:
        EXPECT_EQ(read().leg, Leg::Ended);
        EXPECT_FALSE(read().problem);
        EXPECT_TRUE(engine->log.empty());
        break;
    }
  }
}

// The match is on the start of the message and is case-sensitive. "screen sharing stopped" shares
// only its first 11 bytes with "screen share" and so leaves the share running.
TEST_F(EngineEventTables, MediaProblemsResetOnlyTheDeviceTheyNameByPrefix) {
  struct Row {
    const char* message;
    CameraState camera_before;
    CameraState camera_after;
    bool share_after;
  };
  const Row rows[] = {
      {"screen share: the display went away", CameraState::On, CameraState::On, false},
      {"screen share", CameraState::Starting, CameraState::Starting, false},  // exactly 12 bytes
      {"screen sharing stopped", CameraState::On, CameraState::On, true},     // not the prefix
      {"screen", CameraState::On, CameraState::On, true},  // shorter than the prefix
      {"Screen share: upper case", CameraState::On, CameraState::On, true},
      {"camera: busy", CameraState::Starting, CameraState::Off, true},
      {"camera", CameraState::Starting, CameraState::Off, true},
      {"camera: busy", CameraState::On, CameraState::On, true},  // a running camera stays
      {"camer", CameraState::Starting, CameraState::Starting, true},
      {"microphone: no device", CameraState::Starting, CameraState::Starting, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Everything an event could reset is set again for each row, because all rows run on the same
    // call.
    update([&](Call& c, kit::Context<Call>& cx) {
      c.camera_state = row.camera_before;
      c.my_share = ShareSettings{};
      c.permission_prompt = PermissionPrompt::Camera;
      cx.app().update(c.me, [](Member& m, kit::Context<Member>&) { m.camera = VideoView{}; });
    });
    send(ev::MediaProblem{row.message});
    EXPECT_EQ(read().camera_state, row.camera_after);
    // The member's camera view must go together with the state: a start that failed may not leave
    // a view behind on the tile.
    EXPECT_EQ(me().camera.has_value(), row.camera_after != CameraState::Off);
    EXPECT_EQ(read().my_share.has_value(), row.share_after);
    // The open permission prompt closes on every one of these messages, even those that name no
    // device.
    EXPECT_EQ(read().permission_prompt, PermissionPrompt::None);
    // The camera's own texts are shown as the program's sentences.
    EXPECT_EQ(read().problem, sentences::media_problem_sentence(row.message));
  }
}

TEST_F(EngineEventTables, ARejoinRetriesFailedConnectionsOnTheBackOffTable) {
  send(ev::Disconnected{"SignalClose", true});
  host->join_answers.push_back(join_answer("me:1"));
  executor.run_until_idle();
  const auto t0 = executor.now();
  std::vector<long> waited;
  // Each failure raises the rejoin count by one and picks the next wait. The waits 1, 2, 4, 8, 15
  // and 30 add up to 60 seconds.
  for (int i = 0; i < 6; ++i) {  // the sixth try falls at the end of the rejoin window
    const std::size_t before = engine->joins.size();
    const auto failed_at = executor.now();
    // Every try uses up a join answer of its own, so one is queued before each failure.
    host->join_answers.push_back(join_answer("me:1"));
    send(ev::ConnectFailed{"connect failed: timed out", true});
    EXPECT_EQ(read().rejoin, static_cast<std::uint64_t>(i + 1));
    // Time moves in half seconds until the next join reaches the engine. The 600 second limit
    // keeps a retry that never comes from looping forever; the waits compared below would then
    // show it.
    while (engine->joins.size() == before && executor.now() - t0 < seconds(600)) {
      executor.advance(std::chrono::milliseconds(500));
    }
    waited.push_back(std::chrono::duration_cast<seconds>(executor.now() - failed_at).count());
  }
  EXPECT_EQ(waited, (std::vector<long>{1, 2, 4, 8, 15, 30}));

  // Connected again: the retries are over, and the next loss starts from the table's top.
  connect({"ann:1"});
  // An empty count ends the rejoin, which is why the next loss waits 1 second again and not 30.
  EXPECT_FALSE(read().rejoin);
  EXPECT_EQ(read().members.size(), 1u);
  send(ev::Disconnected{"SignalClose", true});
  host->join_answers.push_back(join_answer("me:1"));
  executor.run_until_idle();
  const std::size_t before = engine->joins.size();
  host->join_answers.push_back(join_answer("me:1"));
  send(ev::ConnectFailed{"connect failed: timed out", true});
  executor.advance(seconds(1));
  EXPECT_EQ(engine->joins.size(), before + 1);

  // Leaving while a retry waits: no join after the leave.
  send(ev::ConnectFailed{"connect failed: timed out", true});
  // The second failure has a retry pending when the leg ends. The 60 seconds that follow are
  // longer than any wait in the table, so a retry left alive would show up as one more join.
  update([](Call& c, kit::Context<Call>& cx) { end_call_leg(c, true, cx); });
  executor.advance(seconds(60));
  EXPECT_EQ(engine->joins.size(), before + 1);
}

TEST_F(EngineEventTables, RecordingsOfThisComputerAndOfOthers) {
  // Ann's recording, announced twice, then a second recorder.
  send(ev::MemberRecording{"ann:1", true, false});
  EXPECT_EQ(read().notice->text, "Ann started recording this call");
  ASSERT_TRUE(read().recording);
  EXPECT_EQ(read().recording->identity, "ann:1");
  // A repeated announcement updates the entry it finds by identity instead of adding one, and the
  // recording isn't noted a second time among the call's events.
  send(ev::MemberRecording{"ann:1", true, true});  // only the screen flag changes, no notice
  EXPECT_EQ(read().member_recordings.size(), 1u);
  EXPECT_TRUE(read().member_recordings[0].screen);
  send(ev::MemberJoined{"bob:1", "Bob Stone"});
  send(ev::MemberRecording{"bob:1", true, true});
  EXPECT_EQ(read().notice->text, "Bob started recording the call and their screen");
  send(ev::MemberRecording{"cat:1", false, false});  // no entry: nothing
  EXPECT_EQ(read().member_recordings.size(), 2u);

  // This computer's own recording takes the card; a saved file of another path changes nothing.
  executor.advance(seconds(30));
  send(ev::RecordingStarted{"/rec/call.mp4", 3, true});
  EXPECT_EQ(read().recording->path->first, "/rec/call.mp4");
  // The offset is the time from the start of the call to the start of the recording, here the 30
  // seconds just advanced. The saved recording later carries the same 30 as its place in the call.
  EXPECT_EQ(read().recording->offset, seconds(30));
  // A path that doesn't match the running recording still gets its notice, with 0 in place of the
  // 3 announced at the start. The running recording keeps its path and nothing is added to the
  // saved list.
  send(ev::RecordingSaved{{"/rec/other.mp4", 9, 1'000}});
  EXPECT_TRUE(read().recording->path);
  EXPECT_EQ(read().notice->text, "Recording saved");
  EXPECT_EQ(read().notice->action, NoticeAction(DetailAction{"/rec/other.mp4", 0}));
  EXPECT_TRUE(read().saved_recordings.empty());

  // The doubled slash names the same file, so paths are not compared as plain text. The notice
  // keeps the path as it was reported.
  send(ev::RecordingSaved{{"/rec//call.mp4", 42, 5'000'000}});
  ASSERT_EQ(read().saved_recordings.size(), 1u);
  EXPECT_EQ(read().saved_recordings[0].duration_secs, 42u);
  EXPECT_EQ(read().saved_recordings[0].at, 30u);
  EXPECT_EQ(read().notice->action, NoticeAction(DetailAction{"/rec//call.mp4", 3}));
  EXPECT_EQ(read().recording->identity, "ann:1") << "the card goes back to Ann's";

  // A failed recording is kept for as long as it ran, and reported.
  send(ev::RecordingStarted{"/rec/second.mp4", 3, false});
  executor.advance(seconds(12));
  // The failure event brings no duration, so the 12 seconds come from the clock since the
  // recording started. An entry is kept even though the recording failed.
  send(ev::RecordingFailed{"disk full", "/rec/second.mp4"});
  ASSERT_EQ(read().saved_recordings.size(), 2u);
  EXPECT_EQ(read().saved_recordings[1].duration_secs, 12u);
  EXPECT_EQ(read().problem, "recording: disk full");

  // Ann leaves: her recording stops with her; Bob's takes the card.
  send(ev::MemberLeft{"ann:1"});
  // Leaving must also remove the member's recording, or the card would go on naming someone who is
  // no longer there.
  EXPECT_EQ(read().notice->text, "Ann left; their recording stopped");
  EXPECT_EQ(read().recording->identity, "bob:1");
  send(ev::MemberRecording{"bob:1", false, false});
  EXPECT_FALSE(read().recording);

  // Only the recording events are picked out, in order. The repeated announcement, the member
  // without an entry and the file of another path left nothing here, and both own recordings,
  // saved or failed, have a start and a stop.
  std::vector<std::pair<CallEventKind, std::string>> recorded;
  for (const auto& e : read().events) {
    if (e.what == CallEventKind::StartedRecording || e.what == CallEventKind::StoppedRecording) {
      recorded.emplace_back(e.what, e.who);
    }
  }
  EXPECT_EQ(recorded, (std::vector<std::pair<CallEventKind, std::string>>{
                          {CallEventKind::StartedRecording, "Ann Lee"},
                          {CallEventKind::StartedRecording, "Bob Stone"},
                          {CallEventKind::StartedRecording, "Me Myself"},
                          {CallEventKind::StoppedRecording, "Me Myself"},
                          {CallEventKind::StartedRecording, "Me Myself"},
                          {CallEventKind::StoppedRecording, "Me Myself"},
                          {CallEventKind::StoppedRecording, "Ann Lee"},
                          {CallEventKind::StoppedRecording, "Bob Stone"}}));
}

// The host runs the Shell's side after the update (see the deferred Shell steps' tests).
TEST_F(EngineEventTables, APokeReachesTheHostWithItsFields) {
  // The sender is passed on as it came; it is not cut to a first name at this stage.
  send(ev::Poke{"room-9", "Nine", "zed:1", 77});
  ASSERT_EQ(host->pokes.size(), 1u);
  EXPECT_EQ(host->pokes[0],
            (PokeInvitation{.room = "room-9", .room_name = "Nine", .from = "zed:1", .at = 77}));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
