// The call window rendered from a Call in each of its states, as element trees, with the clicks
// of its controls and the video-quality hints it sends.

#include <gtest/gtest.h>

#include <chrono>

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/windows/call_window/member_tile.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::call_window {
namespace {

using namespace std::chrono_literals;
using orvix_desktop::testing::px_of;
using testing::has_text;

// Gives the tests their suite name. Each starts from a new connected call with nobody else in it,
// and has no window until it calls open().
class CallWindow : public testing::CallWindowTest {};

// A missing id is recorded as a failure but does not stop the test: the caller gets an empty div,
// static so that the reference stays valid. To check that something is absent, use root.find, as
// this helper would fail.
const kit::Element& find(const kit::Element& root, const kit::ElementId& id) {
  const kit::Element* e = root.find(id);
  if (!e) ADD_FAILURE() << "no element " << id.name;
  static const kit::Element none = kit::div();
  return e ? *e : none;
}

// The link is put together by the fixture's hook from the call's web address and room, so it shows
// that the window asks the hook rather than building its own.
TEST_F(CallWindow, AloneShowsTheWaitingBlockWithTheRoomLink) {
  open();
  kit::Element& root = frame();
  EXPECT_TRUE(has_text(root, "Waiting for others"));
  EXPECT_TRUE(has_text(root, "http://127.0.0.1:9/?room=room-1"));
  EXPECT_TRUE(has_text(find(root, "copy"), "Copy"));
  EXPECT_EQ(find(root, "copy").child_elements()[0].asset_path(), "icons/copy.svg");
  EXPECT_TRUE(has_text(root, "Standup"));
  EXPECT_TRUE(has_text(root, "0:00")) << "the call time once connected";

  // The fixture's copy hook only stamps link_copied_at and notifies; the label and the icon change
  // from that alone.
  click("copy");
  kit::Element& copied = frame();
  EXPECT_TRUE(has_text(find(copied, "copy"), "Copied"));
  EXPECT_EQ(find(copied, "copy").child_elements()[0].asset_path(), "icons/check.svg");

  // Time is the fake executor's, so 61 seconds pass at once and must read as one minute and one
  // second.
  executor.advance(61s);
  window().refresh();
  EXPECT_TRUE(has_text(frame(), "1:01"));
}

// The user is a member like the others, so the same helper gives them a camera.
TEST_F(CallWindow, AloneWithCameraShowsThePictureInTheCircle) {
  give_camera(read().me, testing::solid_frame(8, 8, 81, 90, 240));
  open();
  kit::Element& root = frame();
  EXPECT_EQ(testing::count_canvases(root), 1u);
  EXPECT_TRUE(has_text(root, "Waiting for others"));
}

TEST_F(CallWindow, OneOtherGivesTwoCellsSideBySide) {
  auto ann = add_member("ann:1", "Ann Lee");
  give_camera(ann, testing::solid_frame(8, 8, 81, 90, 240));
  open();
  kit::Element& root = frame();
  EXPECT_FALSE(has_text(root, "Waiting for others"));
  EXPECT_TRUE(has_text(root, "You"));
  EXPECT_TRUE(has_text(root, "Ann"));
  EXPECT_EQ(testing::count_canvases(root), 1u) << "Ann's camera; the user has none";
  // Both cells have this style, half the width and the full height, so it does not matter which is
  // found first. The expected width is (1040 - 24) / 2 = 508.
  const kit::Element* cell = orvix_desktop::testing::find_element(root, [](const kit::Element& e) {
    return e.style().width == kit::percent(50) && e.style().height == kit::percent(100);
  });
  ASSERT_NE(cell, nullptr);
  EXPECT_NEAR(cell->bounds().size.width, (1040 - 24) / 2.f, 1);
}

// The member has a camera view from the start, but its sink is empty. What decides between avatar
// and picture is whether a frame has come, not whether a camera is set.
TEST_F(CallWindow, ACameraBeforeItsFirstFrameShowsTheAvatar) {
  auto ann = add_member("ann:1", "Ann Lee");
  auto sink = std::make_shared<video::VideoSink>(video::VideoSinkOptions{.label = "ann:1/camera"});
  update_member(ann, [&](call::Member& m) {
    m.camera = call::VideoView{.identity = "ann:1", .track = "TR_9", .sink = sink};
  });
  open();
  EXPECT_EQ(testing::count_canvases(frame()), 0u);
  EXPECT_TRUE(has_text(frame(), "AL")) << "the initials instead";
  // The frame goes straight into the sink and not through update_member, so the test asks for the
  // redraw itself.
  sink->paint_video_frames(testing::solid_frame(8, 8, 81, 90, 240));
  window().refresh();
  EXPECT_EQ(testing::count_canvases(frame()), 1u);
}

// The user takes a cell too, so three others make four cells, each half the width and half the
// height. The names double as identities and must differ.
TEST_F(CallWindow, ThreeOthersFillATwoByTwoGrid) {
  for (const char* name : {"Ann Lee", "Bob Stone", "Cy Young"}) add_member(name, name);
  open();
  kit::Element& root = frame();
  std::size_t cells = 0;
  std::function<void(const kit::Element&)> walk = [&](const kit::Element& e) {
    if (e.style().width == kit::percent(50) && e.style().height == kit::percent(50)) ++cells;
    for (const auto& c : e.child_elements()) walk(c);
  };
  walk(root);
  EXPECT_EQ(cells, 4u);
}

// With four others the stage changes from a grid to one large cell over a strip. The strip's
// capacity counts its "+N" tile: of 3 places two go to people and one to "+2", which covers the
// remaining two. The top bar adds no "+2" of its own here, since five people fit its five faces.
TEST_F(CallWindow, ManyOthersFeatureTheSpeakerOverAStrip) {
  std::vector<kit::Entity<call::Member>> people;
  for (const char* name : {"Ann Lee", "Bob Stone", "Cy Young", "Di Ross"}) {
    people.push_back(add_member(name, name));
  }
  open({1040, 640});
  update_view([](call_window::Regular& v) { v.panel_tab = call_window::PanelTab::People; });
  kit::Element& root = frame();
  // Capacity 3 with the panel open: two others and "+2".
  EXPECT_TRUE(has_text(root, "+2"));
  EXPECT_TRUE(has_text(root, "Ann")) << "nobody speaks: the first member is featured";
  // The tab counts the user as well as the four others.
  EXPECT_TRUE(has_text(root, "People 5"));

  update_member(people[2], [](call::Member& m) { m.speaking = true; });
  kit::Element& again = frame();
  // The featured cell has no id, so it is told by its style, growing with a least height of 0, and
  // by the name in it. Cy is the third member and would not be featured by order alone.
  const kit::Element* featured = orvix_desktop::testing::find_element(again, [](const auto& e) {
    return e.style().grow == 1 && e.style().min_height == kit::px(0) &&
           !e.child_elements().empty() && has_text(e, "Cy");
  });
  EXPECT_NE(featured, nullptr) << "the speaker moves into the featured cell";

  update_view([](call_window::Regular& v) { v.panel_tab = call_window::PanelTab::Closed; });
  EXPECT_FALSE(has_text(frame(), "+2")) << "capacity 5 without the panel: all four others fit";
}

// The numbers follow from the window's 1040 by 640: the panel takes 300 on the right, leaving 740
// for the stage, and the control bar takes the bottom 72, so its buttons are centred at 640 - 36 =
// 604.
TEST_F(CallWindow, LayoutOfBarsPanelAndStrip) {
  for (const char* name : {"Ann Lee", "Bob Stone", "Cy Young", "Di Ross"}) add_member(name, name);
  open({1040, 640});
  update_view([](call_window::Regular& v) { v.panel_tab = call_window::PanelTab::Transcript; });
  kit::Element& root = frame();
  const kit::Rect panel = find(root, "close-panel").bounds();
  EXPECT_NEAR(panel.right(), 1040 - 8, 0.5) << "the close button sits at the panel's right";
  const kit::Rect leave = find(root, "leave").bounds();
  EXPECT_NEAR(leave.center().y, 640 - 36, 0.5) << "the control bar is the bottom 72 px";
  EXPECT_NEAR(find(root, "mic").bounds().size.width, 40, 0.01);
  // The strip: cells of 190 with gaps of 8, centred in the 740 px stage column (less 12 + 4
  // padding on each side).
  std::vector<kit::Rect> cells;
  // Strip cells, the "+2" tile included, are found by their fixed width of 190.
  std::function<void(const kit::Element&)> walk = [&](const kit::Element& e) {
    if (e.style().width == kit::px(190)) cells.push_back(e.bounds());
    for (const auto& c : e.child_elements()) walk(c);
  };
  walk(root);
  ASSERT_EQ(cells.size(), 3u) << "two others and the +2 tile";
  EXPECT_NEAR(cells[1].left() - cells[0].right(), 8, 0.01);
  // Three cells and two gaps take 3 × 190 + 2 × 8 = 586. Centred on 740 / 2 = 370, they run from
  // 77 to 663, and the mean of those edges is 370 again.
  const float stage_middle = (1040 - 300) / 2.f;
  EXPECT_NEAR((cells.front().left() + cells.back().right()) / 2, stage_middle, 0.5);
  EXPECT_NEAR(cells[0].size.height, 118, 0.01);
  // The strip ends 4 above the control bar, at 564, so with its height of 118 it starts at 446.
  EXPECT_NEAR(cells[0].bottom(), 640 - 72 - 4, 0.5);
}

TEST_F(CallWindow, TheTranscriptTabShowsBubblesAndKeepsItsPlaceWhenALateLineComesAbove) {
  open();
  update_view([](call_window::Regular& v) { v.panel_tab = call_window::PanelTab::Transcript; });
  (void)frame();
  // Makes a finished line by Ann. The text is also the line's key, so texts must differ, and at_ms
  // is both the line's time and the key it is ordered by.
  const auto said = [](std::string text, std::uint64_t at_ms) {
    return transcript::TranscriptEntry{.key_ms = at_ms,
                                       .line = transcript::SpokenLine{.key = text,
                                                                      .speaker = "ann:1",
                                                                      .name = "Ann Lee",
                                                                      .text = text,
                                                                      .at_ms = at_ms,
                                                                      .own = false,
                                                                      .done = true,
                                                                      .revisable = false},
                                       .event = std::nullopt};
  };
  // The transcript chooses the place by time and returns it. The change event passes that place
  // on, so the list can tell an entry added above from one added below.
  const auto add = [&](transcript::TranscriptEntry entry) {
    app.update(read().transcript,
               [&](transcript::Transcript& t, kit::Context<transcript::Transcript>& cx) {
                 const std::size_t at = t.insert(std::move(entry));
                 cx.emit(transcript::TranscriptChange{.start = at, .removed = 0, .count = 1});
                 cx.notify();
               });
    executor.run_until_idle();
  };
  for (std::uint64_t i = 0; i < 12; ++i) add(said("line " + std::to_string(i), 1000 + i));
  EXPECT_TRUE(has_text(frame(), "line 0")) << "the lines are drawn";
  // The copy taken out of the view shares its state with the view's list: the scroll is made
  // through it, and the position read later reflects what the window did.
  std::optional<kit::ListState> followed;
  update_view([&](call_window::Regular& v) { followed = v.transcript_list_state; });
  kit::ListState list = *followed;
  list.scroll_to({.item = 5, .offset = 0});
  // Time 1 is before 1000, the first line's, so this goes in at the top. The line that was item 5
  // becomes item 6, and the position must move with it to keep the same line in view.
  add(said("said before all of them", 1));
  EXPECT_EQ(list.position().item, 6u) << "the list still shows the line it showed";
}

// Steps through the strip's cells directly, without a window. The place reached is kept in the
// MemberTiles value, so repeated calls on the same one go on to the next member.
TEST_F(CallWindow, StripCellsComeOneMemberAtATime) {
  MemberTiles none{{}, 0, &app};
  EXPECT_FALSE(next_member_tile(none)) << "an empty list ends at the first step";
  const std::vector<kit::Entity<call::Member>> two = {add_member("ann", "Ann Lee"),
                                                      add_member("bob", "Bob Stone")};
  MemberTiles tiles{two, 0, &app};
  for (int i = 0; i < 2; ++i) {
    auto cell = next_member_tile(tiles);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->style().width, kit::px(190));
  }
  EXPECT_FALSE(next_member_tile(tiles));
  EXPECT_FALSE(next_member_tile(tiles)) << "and stays ended";
}

// Three shares compete: Ann's with a picture, Bob's with an empty sink, and the user's own. The
// first remote screen takes the stage, the second a side cell, and the own share is left with only
// the pill in the top bar.
TEST_F(CallWindow, ARemoteScreenTakesTheStageOverTheOwnShare) {
  add_member("ann:1", "Ann Lee");
  const auto bars = testing::colour_bars(64, 36);
  add_screen("ann:1", "Ann Lee", &bars);
  // Bob is not a member of the call, so his label comes from the name stored with the screen.
  add_screen("bob:1", "Bob Stone", nullptr);
  update_call([](call::Call& c, auto&) { c.my_share = call::ShareSettings{15, 0}; });
  open();
  kit::Element& root = frame();
  EXPECT_TRUE(has_text(find(root, "main-share"), "Ann's screen"));
  EXPECT_EQ(root.find("my-share"), nullptr);
  EXPECT_TRUE(has_text(root, "Bob's screen")) << "the second screen gets a side cell";
  EXPECT_TRUE(has_text(root, "You're sharing · 15 fps · text")) << "the top bar's pill";
}

// An own share shows in two steps. A screen view on the user's member without my_share means it is
// still starting; once my_share is set, its settings are shown. The second setting reads as "text"
// for 0 and "motion" for 1.
TEST_F(CallWindow, OwnShareStartsThenShowsItsSettings) {
  update_member(read().me, [](call::Member& m) {
    m.screen = call::VideoView{.sink = std::make_shared<video::VideoSink>(
                                   video::VideoSinkOptions{.label = "self-screen"})};
  });
  open();
  EXPECT_TRUE(has_text(find(frame(), "my-share"), "Starting to share…"));
  update_call([](call::Call& c, auto&) { c.my_share = call::ShareSettings{15, 1}; });
  EXPECT_TRUE(has_text(find(frame(), "my-share"), "You're sharing · 15 fps · motion"));
}

// Tooltips name what a click would do, so a microphone that is off says "Unmute". Clicks are
// checked by the request the fake engine logs, while the call's state is set by the test.
TEST_F(CallWindow, ControlsShowTheCallsState) {
  open();
  kit::Element& root = frame();
  EXPECT_EQ(tooltip_of(find(root, "mic")), "Unmute");
  EXPECT_EQ(find(root, "mic").child_elements()[0].asset_path(), "icons/mic-off.svg");
  EXPECT_EQ(tooltip_of(find(root, "record")), "Record the call") << "nobody records yet";
  EXPECT_EQ(tooltip_of(find(root, "transcribe")), "Transcribe the call on this computer");

  click("mic");
  EXPECT_EQ(engine->log.back(), "set_mic on");

  update_call([](call::Call& c, auto&) {
    c.mic_on = true;
    c.recording = call::Recording{.identity = "bob:1", .name = "Bob Stone"};
  });
  kit::Element& later = frame();
  EXPECT_EQ(tooltip_of(find(later, "mic")), "Mute");
  EXPECT_EQ(tooltip_of(find(later, "record")), "Bob is recording the call");
  EXPECT_TRUE(has_text(later, "Bob is recording"));
  // A refused click must send nothing at all, so the length of the log is compared and not only
  // its last line.
  const auto log_size = engine->log.size();
  click("record");
  EXPECT_EQ(engine->log.size(), log_size) << "another's recording cannot be stopped here";

  // Bob stopped: this computer can record, and stop the start before it is confirmed.
  update_call([](call::Call& c, auto&) { c.recording.reset(); });
  click("record");
  EXPECT_EQ(engine->log.back(), "start_recording audio");
  EXPECT_EQ(tooltip_of(find(frame(), "record")), "Starting the recording");
  // The start is not confirmed yet, and a second click withdraws it: the engine is asked to change
  // the recording and the tooltip goes back at once.
  click("record");
  EXPECT_EQ(engine->log.back(), "set_recording");
  EXPECT_EQ(tooltip_of(find(frame(), "record")), "Record the call");
}

// is_local decides what the control does: with the transcriber on this computer a click stops it
// and shows no pop-over.
TEST_F(CallWindow, TranscribingHereStopsFromTheControl) {
  update_call([](call::Call& c, auto&) {
    c.transcriber = call::Transcriber{.identity = "me:1", .name = "Me Myself", .is_local = true};
  });
  open();
  kit::Element& root = frame();
  EXPECT_EQ(tooltip_of(find(root, "transcribe")), "Stop the transcript");
  EXPECT_TRUE(has_text(root, "Transcribing"));
  click("transcribe");
  executor.run_until_idle();
  // The whole log is searched, because the stop need not be the last request.
  EXPECT_NE(std::find(engine->log.begin(), engine->log.end(), "stop_transcript"),
            engine->log.end());
  EXPECT_EQ(frame().find("transcribe-start"), nullptr) << "no pop-over";
}

TEST_F(CallWindow, TranscribeOffersThePopoverAndOpensThePanel) {
  add_member("ann:1", "Ann Lee");
  open();
  click("transcribe");
  kit::Element& root = frame();
  ASSERT_NE(root.find("transcribe-start"), nullptr);
  EXPECT_TRUE(has_text(root, "Settings"));
  // Opening the settings must leave the pop-over up: the next click looks for transcribe-start in
  // a new frame and fails if it is gone.
  click("transcribe-settings");
  EXPECT_EQ(opened.back(), "settings");

  click("transcribe-start");
  kit::Element& after = frame();
  EXPECT_EQ(after.find("transcribe-start"), nullptr);
  EXPECT_TRUE(has_text(after, "Transcript")) << "the side panel opens on the transcript";
  EXPECT_NE(after.find("close-panel"), nullptr);
}

// Leave does not wait on the main thread: the leg ends at once and its record waits for the
// engine's leave, so what the leave still delivers (the last transcript line) is in it.
TEST_F(CallWindow, LeaveKeepsWhatTheLeaveStillDelivers) {
  std::vector<call::CallRecord> records;
  // The record is an event sent by the call itself, so it is collected as it comes. Subscribing
  // before Leave makes sure an early one would be seen too.
  auto watch = app.subscribe<call::CallRecord>(
      call->id(), [&](const call::CallRecord& r, kit::App&) { records.push_back(r); });
  open();
  // Keeps the fake engine's leave unfinished until the test clears it, which opens a gap between
  // the end of the leg and the end of the leave.
  engine->leaving = true;
  click("leave");
  EXPECT_EQ(read().leg, call::Leg::Ended);
  EXPECT_TRUE(records.empty()) << "the record waits for the leave";
  EXPECT_EQ(std::count(engine->log.begin(), engine->log.end(), "wait_for_leave"), 0)
      << "the main thread never waits for the leave";

  // Sent after the leg has ended but before the leave is done. Writing the record when the leg
  // ends would lose this line.
  engine->send(orvix_core::call::event::Line{
      orvix_core::call::TranscriptLine{
          .id = 7, .speaker = "me:1", .text = "last words", .done = true, .by = "me:1"},
      false});
  engine->leaving = false;
  // The wait for the leave runs on the executor's clock, so time has to pass before the record
  // comes.
  executor.advance(1s);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].transcript.size(), 1u);
  EXPECT_EQ(records[0].transcript[0].text, "last words");
}

// A join that fails for a passing reason shows why and when it is tried again; Leave gives up.
TEST_F(CallWindow, AFailingJoinSaysWhyAndLeaveGivesUp) {
  // The answer is queued before the disconnect, so that the rejoin it sets off finds the service
  // unreachable.
  host->join_answers.push_back(
      std::unexpected(orvix_core::http::ServiceError(orvix_core::http::Unreachable{})));
  engine->send(orvix_core::call::event::Disconnected{"SignalClose", true});
  executor.run_until_idle();
  open();
  EXPECT_TRUE(has_text(frame(), "Reconnecting\u2026")) << "the service is away while rejoining";
  click("leave");
  EXPECT_EQ(read().leg, call::Leg::Ended);
  // The count is taken after Leave; 100 seconds then give a retry still pending the time to show
  // itself as another request.
  const auto asked = host->join_requests.size();
  executor.advance(100s);
  EXPECT_EQ(host->join_requests.size(), asked) << "no join after Leave";
}

// A leg that is joining with a rejoin counted reads as reconnecting. Transcribe cannot start in
// this state, so its click opens the side panel in place of the pop-over.
TEST_F(CallWindow, ReconnectingShowsTheJoiningHint) {
  update_call([](call::Call& c, auto&) {
    c.leg = call::Leg::Joining;
    c.rejoin = 1;
  });
  open();
  kit::Element& root = frame();
  EXPECT_TRUE(has_text(root, "Reconnecting…"));
  click("transcribe");
  EXPECT_EQ(frame().find("transcribe-start"), nullptr) << "not connected: the transcript tab";
  EXPECT_NE(frame().find("close-panel"), nullptr);
}

TEST_F(CallWindow, SidePanelTabsAndClose) {
  add_member("ann:1", "Ann Lee");
  open();
  EXPECT_EQ(frame().find("close-panel"), nullptr);
  click("panel");
  kit::Element& transcript = frame();
  EXPECT_TRUE(has_text(transcript,
                       "Press Transcribe and what everyone says shows up here, between who "
                       "joined, shared and recorded."));
  click("tab-people");
  kit::Element& people = frame();
  EXPECT_TRUE(has_text(people, "People 2"));
  EXPECT_TRUE(has_text(people, "Your data usage"));
  EXPECT_TRUE(has_text(people, "1 MB"));
  EXPECT_NE(people.find("copy-link"), nullptr);
  click("close-panel");
  EXPECT_EQ(frame().find("panel-body"), nullptr);
  // People was the last tab shown, so this tells opening on the transcript from going back to the
  // last tab.
  click("panel");
  EXPECT_FALSE(has_text(frame(), "Your data usage")) << "the control always opens the transcript";
}

// Three prompts are set at once to fix their order: the transcript question, the invitation to
// another room, then the call on hold. Sentences use the first name only, "Bob" for "Bob Stone".
TEST_F(CallWindow, TopBarPromptsInOrder) {
  update_call([](call::Call& c, auto&) {
    c.poke = call::PokeInvitation{.room = "r2", .room_name = "Design", .from = "Bob Stone"};
    c.held_room_name = "Standup two";
    c.transcript_ask =
        call::TranscriptAsk{.identity = "ann:1", .name = "Ann Lee", .kind = call::AskKind::CarryOn};
  });
  open();
  kit::Element& root = frame();
  const auto texts = testing::texts_of(root);
  // Order is judged by the place of a text in the list of the tree's texts, not by its position on
  // screen.
  auto at = [&](std::string_view t) {
    return std::find(texts.begin(), texts.end(), t) - texts.begin();
  };
  EXPECT_LT(at("Ann left. Carry on with the transcript here?"), at("Bob wants you in Design"));
  EXPECT_LT(at("Bob wants you in Design"), at("Standup two is on hold"));
  EXPECT_TRUE(has_text(find(root, "prompt-yes"), "Transcribe"));
  EXPECT_EQ(tooltip_of(find(root, "leave-waiting")),
            "Leave the call on hold. Otherwise you go back to it when you leave this one");
  click("poke-no");
  EXPECT_FALSE(read().poke.has_value());
  click("invite");
  EXPECT_EQ(opened.back(), "access room-1");
  click("home");
  EXPECT_EQ(opened.back(), "home");
}

TEST_F(CallWindow, FacesStopAtFiveWithACountOfTheRest) {
  // The user has a face too: six others make seven people, and five faces leave two for the badge.
  for (int i = 0; i < 6; ++i) add_member("p" + std::to_string(i), "Person " + std::to_string(i));
  open({1500, 640});  // wide enough for the strip to hold everyone: its "+N" tile stays away
  EXPECT_TRUE(has_text(frame(), "+2"));
}

TEST_F(CallWindow, TilesShowSpeakingMutedAndAway) {
  // The blanks before the name are on purpose: the label must still be "Ann".
  auto ann = add_member("ann:1", "  Ann Lee");
  update_member(ann, [](call::Member& m) {
    m.speaking = true;
    m.muted = true;
  });
  open();
  // The ring is found as an absolutely placed element with a border.
  auto ring_of = [](const kit::Element& tile) {
    return orvix_desktop::testing::find_element(tile, [](const kit::Element& e) {
      return e.style().position == kit::Position::Absolute && e.style().border_widths.top > 0;
    });
  };
  // Tiles have no id here, so one is told by its corner radius, its background colour and a label
  // that matches in full.
  auto tile_with = [&](kit::Element& root, std::string_view label) {
    return orvix_desktop::testing::find_element(root, [&](const kit::Element& e) {
      return e.style().radii == kit::Corners::all(14) && has_text(e, label) &&
             e.style().background && e.style().background->color == ui::palette::hex(0x22242B);
    });
  };
  kit::Element& root = frame();
  const kit::Element* tile = tile_with(root, "Ann");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(ring_of(*tile)->style().border_widths.top, 2) << "muted: the quiet ring";
  EXPECT_TRUE(orvix_desktop::testing::find_element(
      *tile, [](const kit::Element& e) { return e.asset_path() == "icons/mic-off.svg"; }));

  // Ann is still speaking, so only the mute held the ring back: without it the ring widens from 2
  // to 2.5 and turns green.
  update_member(ann, [](call::Member& m) { m.muted = false; });
  const kit::Element* lit = tile_with(frame(), "Ann");
  EXPECT_EQ(ring_of(*lit)->style().border_widths.top, 2.5f);
  EXPECT_EQ(ring_of(*lit)->style().border_color, ui::palette::hex(0x3FD07A));

  // Away wins over both other states: speaking and muted are still set, yet the ring is the quiet
  // one and the microphone mark is gone.
  update_member(ann, [](call::Member& m) {
    m.muted = true;
    m.away = true;
  });
  kit::Element& away_root = frame();
  const kit::Element* away = tile_with(away_root, "Ann · away");
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(ring_of(*away)->style().border_widths.top, 2);
  EXPECT_FALSE(orvix_desktop::testing::find_element(*away, [](const kit::Element& e) {
    return e.asset_path() == "icons/mic-off.svg";
  })) << "away hides the mic-off mark";
  EXPECT_TRUE(orvix_desktop::testing::find_element(*away, [](const kit::Element& e) {
    return e.style().opacity == 0.4f;
  })) << "the avatar is dimmed";
}

// The level asked for follows the height of the tile in physical pixels. At scale 1 it is 640 -
// 120 = 520, level 1; at scale 2 it is 1040, level 2. TR_1 is the first track the fixture hands
// out.
TEST_F(CallWindow, QualityHintsOnlyWhenTheLevelChanges) {
  auto ann = add_member("ann:1", "Ann Lee");
  give_camera(ann, testing::solid_frame(8, 8, 81, 90, 240));
  open({1040, 640}, 1.0);
  frame();
  auto hints = [&] {
    return std::count_if(engine->log.begin(), engine->log.end(), [](const std::string& line) {
      return line.starts_with("set_member_track_option");
    });
  };
  // Two in the grid: 640 - 120 = 520 high at scale 1: medium.
  EXPECT_EQ(hints(), 1);
  EXPECT_EQ(engine->log.back(), "set_member_track_option ann:1 TR_1 1");
  // A redraw is forced, so the unchanged count shows that the level was compared, not that nothing
  // was drawn.
  window().refresh();
  frame();
  EXPECT_EQ(hints(), 1) << "the same level is not asked again";
  host_window().scale_factor = 2;
  window().refresh();
  frame();
  EXPECT_EQ(hints(), 2);
  EXPECT_EQ(engine->log.back(), "set_member_track_option ann:1 TR_1 2");
}

// The test keeps its handle on Ann after she has left, so her member still exists and still
// notifies. The window must no longer be listening to it.
TEST_F(CallWindow, APersonWhoLeftNoLongerRendersTheWindow) {
  auto ann = add_member("ann:1", "Ann Lee");
  open();
  frame();
  const int renders = window().render_count();
  update_member(ann, [](call::Member& m) { m.speaking = true; });
  frame();
  EXPECT_EQ(window().render_count(), renders + 1);
  update_call([](call::Call& c, auto&) { c.members.clear(); });
  frame();
  // Read after a frame, so the render caused by her leaving is already counted and cannot be
  // mistaken for one caused by the later update.
  const int after_leaving = window().render_count();
  update_member(ann, [](call::Member& m) { m.speaking = false; });
  frame();
  EXPECT_EQ(window().render_count(), after_leaving);
}

}  // namespace
}  // namespace orvix_desktop::call_window
