// Event sequences applied to the Call and its Members and Screens.
#include "apps/desktop/src/state/call/engine_events.h"

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "platform/livekit/testing/fake_tracks.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
using orvix_core::store::CallEventKind;

// Reduces the call's events to kind and name and leaves out their times, so a test can compare who
// did what, and in which order, without depending on the clock.
std::vector<std::pair<CallEventKind, std::string>> timeline(const Call& c) {
  std::vector<std::pair<CallEventKind, std::string>> out;
  for (const auto& e : c.events) out.emplace_back(e.what, e.who);
  return out;
}

// SetUp starts and connects the call, so a test body begins on a Connected leg, and whatever it
// counts has to be measured from there.
class EngineEventsTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
  }
  // The call holds its members as entities, so an identity is read through the app; the result
  // keeps the order of the call's list.
  std::vector<std::string> member_identities() {
    std::vector<std::string> out;
    for (const auto& m : read().members) out.push_back(app.read(m).identity);
    return out;
  }
};

TEST_F(EngineEventsTest, ConnectingStartsTheCallClock) {
  EXPECT_EQ(read().leg, Leg::Connected);
  EXPECT_TRUE(read().started_at);
  EXPECT_GT(app.read(read().transcript).started, 0u);
}

// Joins and leaves are matched by identity, not by name. The test follows one list through a new
// member, a blank name, a repeated join and a leave by someone unknown.
TEST_F(EngineEventsTest, MembersJoinAndLeave) {
  // Connecting may already have synced windows, so the count is taken here and compared as a
  // difference.
  const int syncs = host->window_syncs;
  send(ev::MemberJoined{"ann:1", "Ann Lee"});
  send(ev::MemberJoined{"bob:1", "  "});         // a blank name: the identity stands in
  send(ev::MemberJoined{"ann:1", " Ann Lee "});  // already here: no second entry, no sync
  EXPECT_EQ(member_identities(), (std::vector<std::string>{"ann:1", "bob:1"}));
  EXPECT_EQ(member(1).name, "bob:1");
  // people gathers the names as they arrived, untrimmed: the repeated join adds " Ann Lee " beside
  // "Ann Lee", although the member list stays at two. For Bob the identity that replaced his blank
  // name is kept.
  EXPECT_EQ(read().people, (std::set<std::string>{" Ann Lee ", "Ann Lee", "bob:1"}));
  // Three joins, two syncs: one for Ann, one for Bob, none for the repetition.
  EXPECT_EQ(host->window_syncs, syncs + 2);
  EXPECT_FALSE(member(0).muted);
  EXPECT_TRUE(member(0).last_active);

  send(ev::MemberLeft{"ann:1"});
  send(ev::MemberLeft{"nobody"});
  EXPECT_EQ(member_identities(), std::vector<std::string>{"bob:1"});
  // This is the whole timeline since the start, so it also shows that connecting, the repeated
  // join and the leave of "nobody" wrote no entry.
  EXPECT_EQ(timeline(read()),
            (std::vector<std::pair<CallEventKind, std::string>>{{CallEventKind::Joined, "Ann Lee"},
                                                                {CallEventKind::Joined, "bob:1"},
                                                                {CallEventKind::Left, "Ann Lee"}}));
}

// The engine's list of own identities decides this. If such an event went through, the user would
// appear among the other members of their own call.
TEST_F(EngineEventsTest, EventsAboutOurOwnIdentityChangeNothing) {
  engine->own_identities = {"me:1"};
  const int syncs = host->window_syncs;
  int notifies = 0;
  auto watch = app.observe(call->id(), [&](kit::App&) { ++notifies; });
  send(ev::MemberJoined{"me:1", "Me"});
  send(ev::MemberAway{"me:1", true});
  EXPECT_TRUE(read().members.empty());
  EXPECT_EQ(notifies, 0);
  EXPECT_EQ(host->window_syncs, syncs);
}

// A loss with the flag set to true leads to a rejoin: the leg goes back to Joining, the old engine
// call is left, and the new connection brings the identities now present. Members missing from
// that list are removed as if they had left.
TEST_F(EngineEventsTest, ReconnectDropsThoseWhoLeftMeanwhile) {
  for (const char* id : {"ann:1", "bob:1", "cat:1"}) send(ev::MemberJoined{id, id});
  send(ev::Disconnected{"SignalClose", true});
  EXPECT_EQ(read().leg, Leg::Joining);
  EXPECT_EQ(engine->log.back(), "leave_call");
  // The answer has to be queued before the time moves on, because advancing the executor runs the
  // rejoin that takes it.
  host->join_answers.push_back(join_answer("me:1"));
  executor.advance(std::chrono::milliseconds(1));
  // Read before the second Connected event, so the comparison below shows that reconnecting does
  // not set the start again.
  const auto started = read().started_at;

  send(ev::Connected{"room-1", "me:1", {"bob:1"}});
  EXPECT_EQ(read().leg, Leg::Connected);
  EXPECT_FALSE(read().rejoin);
  EXPECT_EQ(read().started_at, started);  // the call's clock keeps running
  EXPECT_EQ(member_identities(), std::vector<std::string>{"bob:1"});
  const auto events = timeline(read());
  // The three joins come first in the timeline, so only its end is compared. The departures are
  // written in list order, Ann before Cat.
  EXPECT_EQ(std::vector(events.end() - 2, events.end()),
            (std::vector<std::pair<CallEventKind, std::string>>{{CallEventKind::Left, "ann:1"},
                                                                {CallEventKind::Left, "cat:1"}}));
}

TEST_F(EngineEventsTest, DisconnectEndsRetriesOrShowsTheReason) {
  // With the flag at false there is no rejoin: the leg keeps its value and the user reads a fixed
  // sentence in place of the raw reason.
  send(ev::Disconnected{"ServerShutdown", false});
  EXPECT_EQ(read().problem, sentences::kCallConnectionLost) << "not the room client's reason";
  EXPECT_EQ(read().leg, Leg::Connected);

  // A call with another call on hold ends instead.
  update([](Call& c, kit::Context<Call>&) { c.held_room_name = "Other"; });
  send(ev::Disconnected{"ServerShutdown", false});
  EXPECT_EQ(read().leg, Leg::Ended);
  // Once ended, a disconnect changes nothing.
  send(ev::Disconnected{"ServerShutdown", true});
  // This last event allows a retry, which would take a live leg back to Joining; Ended has to win
  // over it.
  EXPECT_EQ(read().leg, Leg::Ended);
}

// Events the engine queued before the user left still arrive; none of them revives the leg.
TEST_F(EngineEventsTest, ALegThatWasLeftNeverChangesAgain) {
  update([](Call& c, kit::Context<Call>& cx) {
    c.camera_on_connect = true;  // a revived call would start the camera
    end_call_leg(c, true, cx);
  });
  // Copied after the leg has ended, so any engine command a late event caused would show up as a
  // difference in the log.
  const auto engine_log = engine->log;
  const auto started = read().started_at;
  struct Row {
    const char* name;
    EngineEvent event;
  };
  const std::vector<Row> rows = {
      {"a late connection", ev::Connected{"room-1", "me:1", {"ann:1"}}},
      {"a late failure", ev::ConnectFailed{"connect failed: timed out", true}},
      {"a late loss", ev::Disconnected{"SignalClose", true}},
  };
  // The call is not reset between rows: the events pile up on the same ended leg, as they would
  // when a queue drains.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    send(row.event);
    EXPECT_EQ(read().leg, Leg::Ended);
    EXPECT_FALSE(read().problem);
    EXPECT_FALSE(read().rejoin);
    EXPECT_EQ(read().started_at, started);
    EXPECT_EQ(engine->log, engine_log);
    // The one request is the join made in SetUp; a second would mean that the late loss had
    // started a rejoin.
    EXPECT_EQ(host->join_requests.size(), 1u);
  }
}

// A lost connection brings no further speaker lists, so flags left set would show people as
// speaking all through the rejoin. Both the user's own entry and the members' have to be cleared.
TEST_F(EngineEventsTest, ALostConnectionClearsWhoIsSpeaking) {
  send(ev::MemberJoined{"ann:1", "Ann"});
  send(ev::ActiveSpeakers{{"me:1", "ann:1"}});
  ASSERT_TRUE(me().speaking);
  ASSERT_TRUE(member(0).speaking);
  send(ev::Disconnected{"SignalClose", true});
  EXPECT_FALSE(me().speaking);
  EXPECT_FALSE(member(0).speaking);
}

// The last field of VideoStarted decides where a track goes: false makes it the member's camera,
// true adds a Screen to the call's list. Later events find a view by its track id.
TEST_F(EngineEventsTest, CamerasAndScreensBecomeVideoViews) {
  send(ev::MemberJoined{"ann:1", "Ann Lee"});
  auto camera =
      std::make_shared<livekit::testing::FakeRemoteTrack>(livekit::TrackKind::Video, "TR_cam");
  auto screen =
      std::make_shared<livekit::testing::FakeRemoteTrack>(livekit::TrackKind::Video, "TR_scr");
  send(ev::VideoStarted{"ann:1", "TR_cam", camera, false});
  send(ev::VideoStarted{"ann:1", "TR_scr", screen, true});
  send(ev::VideoStarted{"ghost:1", "TR_x", camera, false});  // nobody: nothing
  ASSERT_TRUE(member(0).camera);
  EXPECT_EQ(member(0).camera->sink->label(), "ann:1/camera");
  ASSERT_EQ(read().screens.size(), 1u);
  const Screen& shared = app.read(read().screens[0]);
  EXPECT_EQ(shared.name, "Ann Lee");
  EXPECT_EQ(shared.view.sink->label(), "ann:1/screen");
  // Two, not three: the video of the unknown "ghost:1" was never handed to the engine.
  EXPECT_EQ(engine->watched.size(), 2u);

  // The camera arrives again: one view, the newer, and the older feeding stops.
  send(ev::VideoStarted{"ann:1", "TR_cam2", camera, false});
  EXPECT_EQ(member(0).camera->track, "TR_cam2");
  // watched[0] is the entry for TR_cam. Its flag is shared with the engine, and clearing it is
  // what stops the older track from feeding a view that has been replaced.
  EXPECT_FALSE(*engine->watched[0].watching);

  // TR_cam was replaced by TR_cam2, so this stop arrives late; matching by member alone would take
  // the newer picture away.
  send(ev::VideoStopped{"ann:1", "TR_cam"});  // not the one shown: the view stays
  EXPECT_TRUE(member(0).camera);
  send(ev::VideoStopped{"ann:1", "TR_scr"});
  EXPECT_TRUE(read().screens.empty());
  EXPECT_FALSE(*engine->watched[1].watching);
  const auto events = timeline(read());
  // The second camera start and the ignored stop fall between these two entries, which shows that
  // cameras write nothing to the timeline.
  EXPECT_EQ(
      std::vector(events.end() - 2, events.end()),
      (std::vector<std::pair<CallEventKind, std::string>>{
          {CallEventKind::StartedSharing, "Ann Lee"}, {CallEventKind::StoppedSharing, "Ann Lee"}}));

  // A member who leaves takes their screens along.
  send(ev::VideoStarted{"ann:1", "TR_scr2", screen, true});
  send(ev::MemberLeft{"ann:1"});
  EXPECT_TRUE(read().screens.empty());
  EXPECT_TRUE(read().members.empty());
}

TEST_F(EngineEventsTest, SpeakersMutesAndAway) {
  send(ev::MemberJoined{"ann:1", "Ann Lee"});
  // Counts notifications of Ann's own entity, not of the call, so it shows whether a speaker list
  // touches members whose state stays the same.
  int ann_notifies = 0;
  auto watch = app.observe(read().members[0].id(), [&](kit::App&) { ++ann_notifies; });

  send(ev::ActiveSpeakers{{"bob:1"}});  // not speaking before, not now: no notify
  EXPECT_EQ(ann_notifies, 0);
  send(ev::ActiveSpeakers{{"ann:1"}});
  EXPECT_TRUE(member(0).speaking);
  EXPECT_EQ(ann_notifies, 1);

  send(ev::MemberMuted{"ann:1", true});
  EXPECT_TRUE(member(0).muted);
  // Time has to pass here, or the new activity time could equal the old one and the comparison
  // below would say nothing.
  executor.advance(std::chrono::seconds(10));
  const auto before = *member(0).last_active;
  send(ev::MemberMuted{"ann:1", false});  // unmuting counts as activity
  EXPECT_GT(*member(0).last_active, before);

  send(ev::MemberAway{"ann:1", true});
  send(ev::MemberAway{"ann:1", true});  // no second timeline entry
  EXPECT_TRUE(member(0).away);
  // No speaker list took Ann off after she was set as speaking, yet the flag is gone by the time
  // she is away.
  EXPECT_FALSE(member(0).speaking);
  // The notice uses the first word of the name: "Ann Lee" becomes "Ann".
  EXPECT_EQ(read().notice->text, "Ann stepped away");
  send(ev::MemberAway{"ann:1", false});
  EXPECT_EQ(read().notice->text, "Ann is back");
  const auto events = timeline(read());
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](auto& e) { return e.first == CallEventKind::SteppedAway; }),
            1);

  // The microphone is held in two places, mic_on of the call and muted of the user's own entry;
  // one event has to keep them opposite.
  send(ev::MicChanged{true});
  EXPECT_TRUE(read().mic_on);
  EXPECT_FALSE(me().muted);
}

// The event carries nothing but a text, and its wording decides what is reset: a camera text turns
// off a camera that is starting, a screen share text clears the share.
TEST_F(EngineEventsTest, MediaProblemsResetOnlyWhatTheyAreAbout) {
  update([](Call& c, kit::Context<Call>&) {
    c.camera_state = CameraState::On;
    c.my_share = ShareSettings{};
  });
  send(ev::MediaProblem{"camera is in use by another app"});
  EXPECT_EQ(read().camera_state, CameraState::On);  // only a starting camera goes back
  send(ev::MediaProblem{"screen"});                 // shorter than "screen share"
  EXPECT_TRUE(read().my_share);
  update([](Call& c, kit::Context<Call>&) { c.camera_state = CameraState::Starting; });
  send(ev::MediaProblem{"camera was disconnected"});
  EXPECT_EQ(read().camera_state, CameraState::Off);
  send(ev::MediaProblem{"screen share failed"});
  EXPECT_FALSE(read().my_share);
  // The text is shown unchanged, unlike a disconnect's reason, and the latest problem replaces the
  // earlier ones.
  EXPECT_EQ(read().problem, "screen share failed");
}

// The call's first task is the loop that reads the engine's events. Closing them lets it finish,
// but it has to be run once more to notice, hence run_until_idle before the check.
TEST_F(EngineEventsTest, TheLoopEndsWhenTheEngineStopsSending) {
  ASSERT_FALSE(read().tasks.at(0).done());
  engine->close_events();
  executor.run_until_idle();
  EXPECT_TRUE(read().tasks.at(0).done());
}

}  // namespace
}  // namespace orvix_desktop::call::testing
