// The microphone, camera and share commands, pokes, screen windows, finished recordings and
// the writing of a leg's record, each on a fake engine.
#include <filesystem>
#include <fstream>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/pokes.h"
#include "apps/desktop/tests/state/call/call_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

namespace http = orvix_core::http;

// Each test begins connected and with an empty engine log, so the logged commands are those of the
// test itself.
class CallCommandsTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    engine->log.clear();
  }
};

// Covers the three ways a click on mute can go: ask the engine and wait for its report, end a hold
// of the talk key, or change the Call directly while rejoining.
TEST_F(CallCommandsTest, MuteAsksTheEngineAndWaitsForItsReportExceptWhileRejoining) {
  update([](Call& c, kit::Context<Call>& cx) { toggle_mute(c, cx); });
  EXPECT_EQ(engine->log, std::vector<std::string>{"set_mic on"});
  EXPECT_FALSE(read().mic_on);  // the engine's report sets it
  send(orvix_core::call::event::MicChanged{true});
  EXPECT_TRUE(read().mic_on);
  EXPECT_FALSE(me().muted);

  // While hold-to-talk holds the microphone open, the click turns it off and ends the hold.
  engine->log.clear();
  // With mic_on false a click would normally send "set_mic on", as in the first step. The held key
  // takes precedence here, so the same click sends "set_mic off" and also clears the hold and its
  // watch.
  update([](Call& c, kit::Context<Call>& cx) {
    c.mic_on = false;
    c.talk_key_held = true;
    c.talk_key_watch = true;
    c.talk_key_since = cx.app().executor().now();
    toggle_mute(c, cx);
  });
  EXPECT_EQ(engine->log, std::vector<std::string>{"set_mic off"});
  EXPECT_FALSE(read().talk_key_held);
  EXPECT_FALSE(read().talk_key_watch);
  EXPECT_TRUE(read().talk_key_used);

  // While rejoining nobody would report, so the Call flips its own state at once.
  update([](Call& c, kit::Context<Call>& cx) {
    // A rejoin of 0 counts as rejoining because the optional holds a value. The key time left by
    // the previous step is cleared so that only the rejoin decides the result.
    c.rejoin = 0;
    c.talk_key_since.reset();
    toggle_mute(c, cx);
  });
  // No MicChanged was sent in this step, so the change can only come from toggle_mute itself.
  EXPECT_TRUE(read().mic_on);
  EXPECT_FALSE(me().muted);
}

TEST_F(CallCommandsTest, CameraStartsIntoASelfViewAndIgnoresClicksWhileStarting) {
  update([](Call& c, kit::Context<Call>& cx) { toggle_camera(c, cx); });
  EXPECT_EQ(engine->log, std::vector<std::string>{"start_camera self-view"});
  EXPECT_EQ(read().camera_state, CameraState::Starting);
  ASSERT_TRUE(me().camera);
  // The engine must get the very sink that the member's camera holds; with a different one the
  // frames would not reach the self-view.
  EXPECT_EQ(me().camera->sink, engine->camera_sinks.at(0));

  update([](Call& c, kit::Context<Call>& cx) { toggle_camera(c, cx); });
  EXPECT_EQ(engine->log.size(), 1u);  // starting: nothing changes

  send(orvix_core::call::event::CameraChanged{true});
  EXPECT_EQ(read().camera_state, CameraState::On);
  update([](Call& c, kit::Context<Call>& cx) { toggle_camera(c, cx); });
  EXPECT_EQ(engine->log.back(), "stop_camera");
  // Stopping takes effect at once, with no CameraChanged in between, unlike the microphone and the
  // screen share, which wait for the engine's report.
  EXPECT_EQ(read().camera_state, CameraState::Off);
  EXPECT_FALSE(me().camera);

  // While rejoining the click only decides whether the camera starts on connect.
  engine->log.clear();
  update([](Call& c, kit::Context<Call>& cx) {
    c.rejoin = 0;
    toggle_camera(c, cx);
  });
  EXPECT_TRUE(engine->log.empty());
  EXPECT_TRUE(read().camera_on_connect);
  // The state reads Starting although the engine was not asked; camera_on_connect carries the wish
  // until the connection is back.
  EXPECT_EQ(read().camera_state, CameraState::Starting);
}

// my_share follows the engine's reports rather than the clicks: it is set once the start is
// reported, outlasts the stop command, and goes only when the end is reported, together with the
// preview.
TEST_F(CallCommandsTest, ScreenShareStartsWithAPacedPreviewAndStopsOnlyThroughTheEngine) {
  update([](Call& c, kit::Context<Call>& cx) {
    // These values appear as the "30 1" in the logged command.
    c.share_settings = {.fps = 30, .kind = 1};
    toggle_screen_share(c, cx);
  });
  EXPECT_EQ(engine->log, std::vector<std::string>{"share_screen 0 0 30 1 self-screen"});
  ASSERT_TRUE(me().screen);
  // An interval above zero is what limits how often the preview takes a frame.
  EXPECT_GT(me().screen->sink->min_interval().count(), 0);

  send(orvix_core::call::event::ScreenShareChanged{true, 30, true});
  ASSERT_TRUE(read().my_share);
  update([](Call& c, kit::Context<Call>& cx) { toggle_screen_share(c, cx); });
  EXPECT_EQ(engine->log.back(), "stop_screen_share");
  EXPECT_TRUE(read().my_share);  // until the engine reports the end
  send(orvix_core::call::event::ScreenShareChanged{false});
  EXPECT_FALSE(read().my_share);
  EXPECT_FALSE(me().screen);
}

TEST_F(CallCommandsTest, OnePokeRequestPerMemberUntilItFailed) {
  // The entry is kept under "ann", the part of the identity before the colon, and the notices use
  // only the first word of "Ann Lee".
  auto poke = [](Call& c, kit::Context<Call>& cx) { poke_member(c, "ann:1", "Ann Lee", cx); };
  update(poke);
  update(poke);
  // Two presses gave one post: while the entry is Requested, a further press sends nothing.
  ASSERT_EQ(host->posts, std::vector<std::string>{"/rooms/room-1/poke"});
  EXPECT_EQ(read().poked.at("ann"), PokeState::Requested);
  // The answer is queued only after the request went out, so the Requested state could be read
  // first. Advancing the executor lets the failure arrive.
  host->post_answers.push_back(std::unexpected(http::ServiceError(http::Unreachable{})));
  executor.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(read().poked.contains("ann"));  // the failure removed the entry
  EXPECT_EQ(read().notice->text, "Couldn't poke Ann: Can't reach Orvix");

  http::Json reached = http::Json::object();
  reached["reached"] = true;
  // This answer is queued before the press, so the poke is already Reached when update returns,
  // without moving the clock.
  host->post_answers.push_back(reached);
  update(poke);
  EXPECT_EQ(host->posts.size(), 2u);
  EXPECT_EQ(read().poked.at("ann"), PokeState::Reached);
  EXPECT_EQ(read().notice->text, "Ann is poked");
  // A reached poke is remembered only for this long; afterwards the member has no entry again.
  executor.advance(kPokeStateLifetime);
  EXPECT_FALSE(read().poked.contains("ann"));

  // Not connected, or stepped away: no poke.
  update([&](Call& c, kit::Context<Call>& cx) {
    // The entry has expired by now, so the refusal comes from being away and not from an earlier
    // poke.
    c.away = true;
    poke(c, cx);
  });
  EXPECT_EQ(host->posts.size(), 2u);
}

TEST_F(CallCommandsTest, AcceptingAPokeMovesIntoItsRoomOnce) {
  update([](Call& c, kit::Context<Call>& cx) {
    c.poke = PokeInvitation{.room = "room-2", .room_name = "Design", .from = "ann", .at = 5};
    // Both calls run in one update on the same invitation, as a double click would. The host must
    // be asked only once, since a second request would repeat the move.
    accept_poke(c, cx);
    accept_poke(c, cx);
  });
  ASSERT_EQ(host->poked_calls.size(), 1u);
  EXPECT_EQ(host->poked_calls[0].room, "room-2");
  EXPECT_EQ(host->poked_calls[0].name, "Design");
  EXPECT_FALSE(host->poked_calls[0].unsaved);
}

// An entry in screen_windows may be absent, present without a window, or present with one. Whether
// the host must sync depends on which of these a call finds.
TEST_F(CallCommandsTest, ScreenWindowsSyncOnlyWhenTheyChange) {
  const ScreenKey key{"ann:1", "TR_1"};
  const int before = host->window_syncs;
  update([&](Call& c, kit::Context<Call>& cx) {
    open_screen_window(c, key, std::nullopt, cx);
    // The first open already made the entry, so this handle is not stored and the value stays
    // empty.
    open_screen_window(c, key, kit::AnyWindowHandle(4, typeid(int)), cx);  // already there
  });
  EXPECT_EQ(host->window_syncs, before + 1);
  EXPECT_FALSE(read().screen_windows.at(key).has_value());
  update([&](Call& c, kit::Context<Call>& cx) {
    close_screen_window(c, key, cx);  // an entry without a window: no sync
    close_screen_window(c, key, cx);  // no entry: nothing
    // Opening with a handle and then closing it costs one sync each, while the two closes before
    // cost none: 1 + 2 gives the 3 expected below.
    open_screen_window(c, key, kit::AnyWindowHandle(4, typeid(int)), cx);
    close_screen_window(c, key, cx);
  });
  EXPECT_EQ(host->window_syncs, before + 3);
  EXPECT_TRUE(read().screen_windows.empty());

  update([](Call& c, kit::Context<Call>& cx) {
    set_transcript_shown(c, true, cx);
    set_transcript_shown(c, true, cx);
  });
  // Showing the transcript twice adds one sync, for the call that changed something.
  EXPECT_EQ(host->window_syncs, before + 4);
}

TEST(VoicesFolderTest, TheFolderBesideARecordingWhenItExists) {
  const auto dir = std::filesystem::temp_directory_path() / "orvix-voices-test";
  // Leftovers of an interrupted run would change what exists, so the folder is rebuilt from
  // nothing.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "call voices");
  // A name that begins with its only dot has no extension for std::filesystem, so ".hidden" is
  // kept whole, whereas "call.mp4" loses its ".mp4" before " voices" is added.
  std::filesystem::create_directories(dir / ".hidden voices");
  // The name fits but it is a regular file, so the lookup must check the kind and not just that
  // something exists.
  std::ofstream(dir / "other voices") << "a file, not a folder";
  EXPECT_EQ(voices_folder((dir / "call.mp4").string()), (dir / "call voices").string());
  EXPECT_EQ(voices_folder((dir / ".hidden").string()), (dir / ".hidden voices").string());
  EXPECT_EQ(voices_folder((dir / "other.mp4").string()), std::nullopt);
  EXPECT_EQ(voices_folder((dir / "none.mp4").string()), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST_F(CallCommandsTest, FinishedRecordingIsKeptWithItsOffsetAndTheLegRecordIsWrittenOnce) {
  // The clock moves before anything is saved, so the leg is 61,250 ms long; the record's duration
  // is checked against the same figure.
  executor.advance(std::chrono::milliseconds(61'250));
  const Recording recording{.identity = "me:1",
                            .name = "Me Myself",
                            .path = std::pair{std::string("/tmp/none/call.mp4"), std::uint8_t{1}},
                            .offset = std::chrono::milliseconds(61'250),
                            .screen = true};
  update([&](Call& c, kit::Context<Call>& cx) { save_finished_recording(c, recording, 42, cx); });
  ASSERT_EQ(read().saved_recordings.size(), 1u);
  const auto& saved = read().saved_recordings[0];
  // The seconds are cut, not rounded up: 61,250 ms gives 61, and at_ms keeps the exact offset.
  EXPECT_EQ(saved.at, 61u);
  EXPECT_EQ(saved.at_ms, 61'250);
  EXPECT_EQ(saved.duration_secs, 42u);
  EXPECT_TRUE(saved.screen);
  // Saving also adds the stop to the timeline, under the name held in the recording.
  EXPECT_EQ(read().events.back().what, orvix_core::store::CallEventKind::StoppedRecording);
  EXPECT_EQ(read().events.back().who, "Me Myself");

  int records = 0;
  auto subscription =
      app.subscribe<CallRecord>(call->id(), [&](const CallRecord& record, kit::App&) {
        ++records;
        // These checks run only when a record is written, so the counter is needed to show that
        // they ran.
        EXPECT_EQ(record.recordings.size(), 1u);
        EXPECT_EQ(record.duration, std::chrono::milliseconds(61'250));
      });
  // The fake keeps the leave unfinished, so ending the leg does not settle the call and
  // finish_call_if_settled has to hold the record back.
  engine->leaving = true;
  update([](Call& c, kit::Context<Call>& cx) {
    end_call_leg(c, true, cx);
    finish_call_if_settled(c, cx);  // the leave still runs: the record waits
  });
  EXPECT_EQ(records, 0);
  update([](Call& c, kit::Context<Call>& cx) {
    // finish_call does not wait for the leave, so it writes the record now; the second call must
    // find it written and do nothing.
    finish_call(c, cx);
    finish_call(c, cx);
  });
  EXPECT_EQ(records, 1);
  executor.advance(kLegRecordDeadline * 2);  // the cancelled timer writes nothing more
  EXPECT_EQ(records, 1);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
