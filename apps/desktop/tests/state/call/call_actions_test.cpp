// What the widget's controls and menu, the recording and transcript stop controls and the card's
// dismiss button do to a call, on a fake engine.
#include "apps/desktop/src/state/call/call_actions.h"

#include <functional>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/tests/state/call/call_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

// Gives each test a connected call with an empty engine log and a running count of the Call's
// notifies. The tests compare the log exactly, so it must hold only what their own controls sent.
class CallActionsTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    engine->log.clear();
    // Observing starts after the call is connected, so notifies from the set-up are not in the
    // count.
    watch = app.observe(call->id(), [this](kit::App&) { ++notifies; });
  }
  // Runs `fn` in an update of the Call and counts the notifies it caused.
  int notifies_of(const std::function<void(Call&, kit::Context<Call>&)>& fn) {
    // The counter runs on through the whole test, so only the difference belongs to this update.
    // This relies on the observer having run by the time update returns.
    const int before = notifies;
    update(fn);
    return notifies - before;
  }

  int notifies = 0;
  // The callback captures this, so the subscription lives in the same object as the counter it
  // raises.
  kit::Subscription watch;
};

// A press and its release are judged as a pair: the log after both must match, so a release that
// follows a refused hold must not send a stray "set_mic off".
TEST_F(CallActionsTest, TheMicControlHeldDownTalksUntilReleased) {
  struct Case {
    std::string name;
    std::function<void(Call&)> before;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"muted: the hold opens and the release closes", [](Call&) {}, {"set_mic on", "set_mic off"}},
      {"rejoining: refused, and the release after it does nothing",
       [](Call& c) { c.rejoin = 0; },
       {}},
      {"microphone already on: nothing", [](Call& c) { c.mic_on = true; }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->log.clear();
    // The cases share one call, so what an earlier one left is cleared first and the case's own
    // change is applied last. Setting rejoin to 0 still counts as rejoining, because the optional
    // then holds a value; only reset() means not rejoining.
    update([&](Call& call, kit::Context<Call>&) {
      call.rejoin.reset();
      call.mic_on = false;
      call.talk_key_held = false;
      c.before(call);
    });
    update([](Call& call, kit::Context<Call>& cx) {
      // The reminder time is set just before the press so that its clearing can be seen. The press
      // and the release run in separate updates, which lets the state between them be read.
      call.muted_speech_at = cx.app().executor().now();
      hold_mic_control(call, cx);
    });
    // A case that expects engine commands is one where the hold took effect; the refused cases are
    // judged by the log and the final key state.
    if (!c.heard.empty()) {
      EXPECT_TRUE(read().talk_key_held);
      EXPECT_FALSE(read().muted_speech_at) << "the muted reminder goes with the hold";
    }
    update([](Call& call, kit::Context<Call>& cx) { release_mic_control(call, cx); });
    EXPECT_EQ(engine->log, c.heard);
    EXPECT_FALSE(read().talk_key_held);
  }
}

// The items run one after another on the same call, and what one changes stays for the next. Index
// 8 comes last because it ends the leg, after which the other items would no longer meet a
// connected call.
TEST_F(CallActionsTest, TheWidgetMenuRunsItsItemByIndex) {
  struct Case {
    std::size_t index;
    std::vector<std::string> heard;
    std::function<bool(const Call&)> changed;  // null: nothing changes and nothing notifies
  };
  // Rows 0 and 2 accept whatever state follows, so the logged command and the notify are their
  // proof. Indexes 3, 7 and 9, and 100 far past the others, must pass without a command or a
  // notify.
  const std::vector<Case> cases = {
      {0, {"set_mic on"}, [](const Call&) { return true; }},
      {1,
       {"start_camera self-view"},
       [](const Call& c) { return c.camera_state == CameraState::Starting; }},
      {2, {"share_screen 0 0 15 0 self-screen"}, [](const Call&) { return true; }},
      {3, {}, nullptr},
      // Without a clipboard the copy says it could not.
      {4, {}, [](const Call& c) { return c.notice && c.notice->text == "Couldn't copy the link"; }},
      {5, {}, [](const Call& c) { return c.regular_window; }},
      {7, {}, nullptr},
      {9, {}, nullptr},
      {100, {}, nullptr},
      {8, {"leave_call"}, [](const Call& c) { return c.leg == Leg::Ended; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    engine->log.clear();
    const int notified = notifies_of(
        [&](Call& call, kit::Context<Call>& cx) { run_widget_menu_item(call, c.index, cx); });
    EXPECT_EQ(engine->log, c.heard);
    if (c.changed) {
      EXPECT_TRUE(c.changed(read()));
      // The number of notifies is left open for an item that acts, since one item may change
      // several things; an item that does nothing is held to exactly zero.
      EXPECT_GE(notified, 1);
    } else {
      EXPECT_EQ(notified, 0);
    }
  }
}

// Each row puts a recording or a transcriber in place, presses one stop control and compares what
// reached the engine.
TEST_F(CallActionsTest, StopControlsActOnlyOnWhatRuns) {
  struct Case {
    std::string name;
    std::function<void(Call&, kit::Context<Call>&)> set_up;
    std::function<void(Call&, kit::Context<Call>&)> control;
    std::vector<std::string> heard;
  };
  const auto stop_recording = [](Call& c, kit::Context<Call>& cx) { stop_call_recording(c, cx); };
  // The transcript window's stop control: the transcript toggle while someone transcribes.
  const auto stop_transcript = [](Call& c, kit::Context<Call>& cx) {
    // Without this check the toggle would also run when nobody transcribes, and that row expects
    // no command.
    if (c.transcriber) toggle_transcript(c, cx);
  };
  // Ann's recording has no path, while this computer's has one and is stopped through the engine.
  // A local transcriber is stopped directly; for a remote one the request goes as a message to its
  // identity, here ann:1.
  const std::vector<Case> cases = {
      {"no recording", [](Call&, auto&) {}, stop_recording, {}},
      {"another member's recording",
       [](Call& c, auto&) { c.recording = Recording{.identity = "ann:1", .name = "Ann"}; },
       stop_recording,
       {}},
      {"this computer's recording",
       [](Call& c, auto&) {
         c.recording = Recording{.identity = "me:1", .name = "Me", .path = {{"/r/a.m4a", 0}}};
       },
       stop_recording,
       {"set_recording"}},
      {"nobody transcribes", [](Call&, auto&) {}, stop_transcript, {}},
      {"this computer transcribes",
       [](Call& c, auto&) { c.transcriber = Transcriber{.identity = "me:1", .is_local = true}; },
       stop_transcript,
       {"stop_transcript"}},
      {"another member transcribes",
       [](Call& c, auto&) { c.transcriber = Transcriber{.identity = "ann:1", .name = "Ann"}; },
       stop_transcript,
       {"send_transcript_message ann:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both fields are emptied so that no row sees the one before it. The set-up has its own
    // update, and the log is cleared after it, so only the control's commands and notifies are
    // measured.
    update([&](Call& call, kit::Context<Call>& cx) {
      call.recording.reset();
      call.transcriber.reset();
      c.set_up(call, cx);
    });
    engine->log.clear();
    const int notified = notifies_of(c.control);
    EXPECT_EQ(engine->log, c.heard);
    EXPECT_EQ(notified, c.heard.empty() ? 0 : 1);
  }
  // The messages are not cleared between rows, so a size of 1 shows that only the row with a
  // remote transcriber sent one. The assertion also guards the index below.
  ASSERT_EQ(engine->messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<orvix_core::call::TranscriptMessage::Stop>(
      engine->messages[0].second.kind));
}

// Follows one call through three audio requests: one cancelled, one that fails to start, and one
// that runs until the disk is full. A request for audio and screen comes last.
TEST_F(CallActionsTest, TheRecordControlStartsARecordingAndStopsItOrItsStart) {
  namespace ev = orvix_core::call::event;
  using orvix_core::store::CallEventKind;
  // The expected RecordingStart below takes its folder and its each_voice flag from these host
  // settings.
  host->recording.folder = "/v/rec";
  host->recording.each_voice = true;
  const auto start = [](Call& c, kit::Context<Call>& cx) { start_call_recording(c, false, cx); };
  const auto stop = [](Call& c, kit::Context<Call>& cx) { stop_call_recording(c, cx); };

  // Asked for, then stopped before it started: the engine drops the start.
  EXPECT_TRUE(can_start_recording(read()));
  EXPECT_EQ(notifies_of(start), 1);
  EXPECT_EQ(notifies_of(start), 0) << "a second press while it starts asks nothing";
  ASSERT_EQ(engine->recording_starts.size(), 1u);
  EXPECT_EQ(engine->recording_starts[0],
            (RecordingStart{.folder = "/v/rec", .title = read().room_name, .each_voice = true}));
  EXPECT_FALSE(can_start_recording(read()));
  EXPECT_EQ(notifies_of(stop), 1);
  // The stop sends set_recording although no Recording exists yet: the pending request is enough
  // to make it act. With neither a recording nor a request it would send nothing.
  EXPECT_EQ(engine->log, (std::vector<std::string>{"start_recording audio each-voice",
                                                   "set_recording"}));
  EXPECT_FALSE(read().recording_requested);

  // A start that fails says why and can be tried again.
  update(start);
  // The second value is the file that was kept. It is empty here, so this failure adds nothing to
  // saved_recordings.
  send(ev::RecordingFailed{"the folder cannot be written", std::nullopt});
  EXPECT_EQ(read().problem, "recording: the folder cannot be written");
  EXPECT_TRUE(can_start_recording(read()));

  // Started: the call shows this computer's recording and its timeline says who started it;
  // a full disk ends it, keeps the file and says so.
  update(start);
  send(ev::RecordingStarted{"/v/rec/Call.m4a", 0, false});
  EXPECT_FALSE(read().recording_requested);
  ASSERT_TRUE(read().recording && read().recording->path);
  EXPECT_EQ(read().recording->path->first, "/v/rec/Call.m4a");
  EXPECT_FALSE(can_start_recording(read()));
  send(ev::RecordingFailed{"the disk is full", "/v/rec/Call.m4a"});
  EXPECT_FALSE(read().recording);
  EXPECT_EQ(read().problem, "recording: the disk is full");
  // Of the two failures only the later one named a file, hence a single entry.
  ASSERT_EQ(read().saved_recordings.size(), 1u);
  EXPECT_EQ(read().saved_recordings[0].path, "/v/rec/Call.m4a");
  std::vector<CallEventKind> kinds;
  for (const auto& e : read().events) kinds.push_back(e.what);
  // Three requests were made, yet the timeline has one start and one stop: the cancelled request
  // and the failed one leave neither event.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CallEventKind::StartedRecording), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CallEventKind::StoppedRecording), 1);

  // "Audio and screen" records the screen as a share of it would send it.
  update([](Call& c, kit::Context<Call>&) { c.share_settings = ShareSettings{.fps = 30, .kind = 1}; });
  // Earlier requests stay in the fake's list, so the new one is found by comparing with the count
  // before it.
  const std::size_t starts = engine->recording_starts.size();
  (void)notifies_of([](Call& c, kit::Context<Call>& cx) { start_call_recording(c, true, cx); });
  ASSERT_EQ(engine->recording_starts.size(), starts + 1);
  // The share settings carry over: fps 30 becomes frame_rate 30, and kind 1 becomes motion.
  EXPECT_EQ(engine->recording_starts.back(),
            (RecordingStart{.folder = "/v/rec", .title = read().room_name, .each_voice = true,
                            .screen = true, .frame_rate = 30, .motion = true}));

  // Away from the call, nothing is offered.
  update([](Call& c, kit::Context<Call>&) { c.away = true; });
  EXPECT_FALSE(can_start_recording(read()));
}

TEST_F(CallActionsTest, DismissClearsTheCard) {
  // Both fields are filled so that the test shows the detail going together with the text, in a
  // single notify.
  update([](Call& c, kit::Context<Call>&) {
    c.problem = "Download failed";
    c.problem_detail = OpenSettings{};
  });
  EXPECT_EQ(notifies_of([](Call& c, kit::Context<Call>& cx) { dismiss_call_card(c, cx); }), 1);
  EXPECT_FALSE(read().problem);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(read().problem_detail));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
