// The past-call page and its Transcript tab as element trees over a store fixture: titles and
// back link by whether the room is kept, the pager, people and data texts, the actions while a
// call is live, the tabs, the timeline and the recording bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/windows/home/past_call_playback.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/support/time_zone.h"
#include "core/record/recording_output.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::CallEventKind;
using orvix_core::store::HistoryItem;
using orvix_core::store::Store;
using testing::past_call;
using testing::saved_room;

// Matches complete texts only. Where a test needs just the beginning of a text, it uses any_of
// with starts_with instead.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// Opens the home window on a fixed store before each test and gives helpers to choose a past call
// and to read the texts of its page. Tests that need other data change the store through
// update_shell after that.
class PastCallPage : public testing::HomeFixture {
 protected:
  // Holds the time zone at UTC for the whole test, so the clock texts do not depend on the
  // machine's own zone.
  PastCallPage() : zone_(testing::kUtc) {}

  // The store: a kept room with three calls, and a quick call.
  void SetUp() override {
    // Filled and handed to the Shell before open(), which chooses the first page from it. The
    // quick call is the newest, so the window opens on that one until a test selects another.
    Store store;
    store.rooms = {saved_room("team", "Team")};
    HistoryItem quick = past_call("q", now - 7200, 40, {"Anna Berg"});
    quick.one_time = true;
    // Two amounts in bytes. Together they make 2,000,000, which the page shows as "2 MB".
    quick.traffic = {{std::nullopt, 1'500'000, 500'000}};
    // A start time of 0 marks a call that never connected. Its key, 30, still differs from those
    // of the other calls.
    HistoryItem never = past_call("team", 0, 30);
    never.recordings = {{"/nowhere/a.m4a", 0, 59, false, {}, {}}};
    // Positions count within a room, newest first: for "team", 0 is the call of ten minutes ago, 1
    // the one that never connected and 2 the oldest. The quick call is position 0 of "q", although
    // it leads the history.
    store.history = {quick, past_call("team", now - 600, 20, {"A", "B", "C", "D"}), never,
                     past_call("team", now - 90000, 10)};
    update_shell([&](shell::Shell& s) { s.store = std::move(store); });
    open();
  }
  void select(const std::string& room, std::size_t index) {
    update_home([&](Home& h, kit::Context<Home>& cx) {
      select_home_page(h, room, PageKind::PastCall, index, cx);
    });
  }
  std::vector<std::string> page_texts() {
    std::vector<std::string> out;
    // The root's second child is the page. Leaving out the side panel matters because it shows
    // some of the same texts, such as "Team", which would satisfy an expectation the page itself
    // does not meet.
    const kit::Element& page = tree().child_elements().at(1);
    // Answers false each time so that the walk goes on to the end and `out` holds every text of
    // the page in tree order.
    orvix_desktop::testing::find_element(page, [&](const kit::Element& e) {
      if (e.kind() == kit::Element::Kind::Text) out.push_back(e.text());
      return false;
    });
    return out;
  }

  testing::ScopedTimeZone zone_;
  const std::int64_t now = local_time::unix_now();
};

TEST_F(PastCallPage, KeptRoomHasBackLinkAndNoActions) {
  select("team", 0);
  kit::Element& root = tree();
  EXPECT_TRUE(root.find("back"));
  EXPECT_FALSE(root.find("keep"));
  EXPECT_FALSE(root.find("again"));
  // Read before the presses below, since "back" leaves this page.
  const auto texts = page_texts();
  EXPECT_TRUE(contains(texts, "Team"));                                   // the back link
  EXPECT_TRUE(contains(texts, call::history_row_when(now - 600, 600, false)));  // the title
  // Four people are stored and the user counts as a fifth. Three are named, which leaves "D" and
  // the user as the 2 others.
  EXPECT_TRUE(contains(texts, "A, B, C and 2 others"));
  // The time is this page's title, so it must not appear a second time as the "·" line that stands
  // under a quick call's title.
  EXPECT_FALSE(contains(texts, "· " + call::history_row_when(now - 600, 600, false)));
  EXPECT_FALSE(
      std::ranges::any_of(texts, [](const auto& t) { return t.starts_with("Your data"); }));

  // Pager: position 0 of three calls.
  EXPECT_TRUE(root.find("older")->style().cursor);
  EXPECT_FALSE(root.find("newer")->style().cursor);
  // Position 0 is the newest call, so there is nothing newer to move to and the press has to leave
  // the index alone.
  press("newer");
  EXPECT_EQ(home().selection.index, 0u);
  press("back");
  EXPECT_EQ(home().selection, room_page("team"));
}

// A kept room's past call offers to join the room; while a call is live the button is dimmed
// and does nothing.
TEST_F(PastCallPage, AKeptRoomsCallOffersToJoinTheRoom) {
  // Uses the call that never connected: joining depends on the room being kept, not on how the
  // call went.
  select("team", 1);
  ASSERT_TRUE(tree().find("call-room"));
  EXPECT_TRUE(contains(page_texts(), "Join Team"));
  press("call-room");
  EXPECT_TRUE(contains(actions, "join team"));
  select("q", 0);
  EXPECT_FALSE(tree().find("call-room")) << "a room not kept offers Call again instead";

  // The call is not connected yet. Being the Shell's current call is already enough to dim the
  // button.
  auto in_this_room = make_call("team", "Team", false);
  update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{in_this_room, {}}; });
  select("team", 1);
  const kit::Element* join = tree().find("call-room");
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->style().opacity, 0.4f);
  actions.clear();
  press("call-room");
  EXPECT_TRUE(actions.empty());
}

// A room that is not kept has no page to go back to, so the title names the people, the time moves
// to a line of its own, and the page offers to call again or to keep the room.
TEST_F(PastCallPage, QuickCallShowsActionsWhenTextAndData) {
  select("q", 0);
  const auto texts = page_texts();
  EXPECT_TRUE(contains(texts, "Quick call with Anna"));
  EXPECT_TRUE(contains(texts, "Anna and you"));
  EXPECT_TRUE(contains(texts, "· " + call::history_row_when(now - 7200, 600, false)));
  EXPECT_TRUE(contains(texts, "Your data · 2 MB"));
  EXPECT_FALSE(tree().find("back"));
  press("again");
  press("keep");
  // The recorded text carries the room id, the title and the one-time mark, so this checks what
  // the action was given and not only that it was called.
  EXPECT_TRUE(contains(actions, "again q Quick call with Anna one-time"));
  EXPECT_TRUE(contains(actions, "keep q Quick call with Anna"));
}

// The live call is in "q" itself, the same room as the past call on the page, and that too blocks
// calling again.
TEST_F(PastCallPage, CallAgainIsDimmedWhileACallIsLive) {
  auto in_this_room = make_call("q", "Quick call", false);
  update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{in_this_room, {}}; });
  select("q", 0);
  const kit::Element* again = tree().find("again");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->style().opacity, 0.4f);
  EXPECT_FALSE(again->style().cursor);
  actions.clear();
  press("again");
  EXPECT_TRUE(std::ranges::none_of(actions, [](const auto& a) { return a.starts_with("again"); }));
  // The tooltip tells this call from another one.
  const auto tooltip = [&] {
    kit::Window* w = app.window(window->id());
    for (auto* host : windows.hosts()) {
      // The fixture may hold several windows, so the mouse event goes to the host whose delegate
      // is the home window.
      if (&host->delegate != w) continue;
      const kit::Rect r = tree().find("again")->bounds();
      // Moves to the middle of the button as it was last laid out: its origin plus half of its
      // width and height.
      host->mouse(kit::MouseEvent::Kind::Move,
                  {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    }
    // The tooltip appears only after a delay on the executor's clock. Advancing by twice that
    // delay gets well past it without real waiting.
    executor.advance(kit::Window::kTooltipDelay * 2);
    settle();
    return w->tooltip().has_value();
  };
  EXPECT_TRUE(tooltip());
}

// Goes through the three tabs of a call with no start time, which still has a recording, so the
// page shows a recording bar and a list entry next to its "didn't connect" texts.
TEST_F(PastCallPage, CallThatNeverConnected) {
  select("team", 1);
  auto texts = page_texts();
  EXPECT_TRUE(contains(texts, "Didn't connect"));
  EXPECT_TRUE(contains(texts, "This call didn't connect"));
  EXPECT_TRUE(contains(texts, "Nobody was in it. The link still works."));
  EXPECT_TRUE(contains(texts, "Nobody else joined"));
  // The recording bar stays under the Transcript tab.
  EXPECT_TRUE(tree().find("play"));
  EXPECT_TRUE(tree().find(kit::ElementId("seek", 99)));
  // The path leads to no file, so the 0:59 comes from the 59 seconds stored in the history item.
  EXPECT_TRUE(contains(texts, "0:00 / 0:59"));

  press("tab-summary");
  texts = page_texts();
  EXPECT_TRUE(contains(texts, "There's nothing to summarize."));
  EXPECT_FALSE(tree().find("play"));
  press("tab-recordings");
  EXPECT_TRUE(tree().find(kit::ElementId("recording", 0)));  // still listed
  EXPECT_TRUE(contains(page_texts(), "59 s · audio · moved or deleted"));

  // Moving with the pager lands on the Transcript tab of the earlier call.
  press("older");
  // "older" raises the index, here from 1 to 2, because position 0 is the newest call. The test
  // left from the Recordings tab, so landing on Transcript shows that the tab is reset too.
  EXPECT_EQ(home().selection.index, 2u);
  EXPECT_EQ(home().past_call_tab, PastCallTab::Transcript);
  press("older");  // the oldest: disabled, nothing happens
  EXPECT_EQ(home().selection.index, 2u);
}

// Writes a real audio file and plays it, so positions move in real time and are checked as ranges.
// Each lower bound is the place that was jumped to; the room above it allows for the time that
// passes before the look is taken.
TEST_F(PastCallPage, TheRecordingBarPlaysSeeksAndMarksTheLineBeingSaid) {
  namespace fs = std::filesystem;
  namespace record = orvix_core::record;
  // Three seconds recorded from 10 s into the call; two lines said in it, one after it.
  const fs::path file = fs::path(::testing::TempDir()) / "orvix-page-played.m4a";
  {
    auto output = record::RecordingOutput::open({.path = file});
    ASSERT_TRUE(output) << output.error();
    // 480 samples are 10 ms at 48 kHz, so the loop below writes 300 blocks for three seconds.
    std::vector<float> tone(480);
    for (std::size_t at = 0; at < 3 * 48000; at += tone.size()) {
      for (std::size_t i = 0; i < tone.size(); ++i) {
        // The phase uses the sample's place in the whole recording, `at + i`, so the 440 Hz tone
        // runs on smoothly from one block to the next.
        tone[i] = 0.2f * float(std::sin(2 * 3.14159265 * 440 * double(at + i) / 48000));
      }
      (*output)->mix().add("", tone, std::int64_t(at + tone.size()));
      ASSERT_TRUE((*output)->advance(tone.size()));
    }
    // Finishes the file inside the block, and `output` is gone at its end, so nothing still holds
    // the recording when the player opens it.
    ASSERT_TRUE((*output)->finish({}));
  }
  update_shell([&](shell::Shell& s) {
    HistoryItem& call = s.store.history[1];
    // The recording starts 10,000 ms into the call and lasts 3 s, so it covers 10,000 to 13,000
    // ms. The lines at 10,200 and 12,100 fall inside, at 200 and 2,100 ms of the file; the one at
    // 20,000 does not.
    call.recordings = {{file.string(), 10, 3, false, 10'000, {}}};
    call.transcript = {{10'200, "Anna Berg", false, "Hello there"},
                       {12'100, "Anna Berg", false, "See you"},
                       {20'000, "Anna Berg", false, "Not recorded"}};
    // Entry ids count events and lines together. With no events, the three lines are entries 0, 1
    // and 2.
    call.events.clear();
  });
  select("team", 0);
  // Entries: the three lines in order; the first two are in the recording.
  ASSERT_TRUE(tree().find(kit::ElementId("said", 0)));
  ASSERT_TRUE(tree().find(kit::ElementId("said", 1)));
  EXPECT_FALSE(tree().find(kit::ElementId("said", 2)));
  EXPECT_TRUE(contains(page_texts(), "0:00 / 0:03"));
  EXPECT_FALSE(tree().find("said-marker")) << "nothing plays yet";

  press("play");
  auto look = past_call_playback_look(home());
  ASSERT_TRUE(look);
  // The look carries a failure text when playback could not start, for instance where the machine
  // cannot play audio. The rest of the test needs moving positions, so it is skipped with that
  // text as the reason.
  if (look->failure) GTEST_SKIP() << *look->failure;
  EXPECT_TRUE(look->playing);
  // The length now comes from the opened file and may be a little off the 3,000 ms written, so 50
  // ms either way is accepted.
  EXPECT_NEAR(double(look->length_ms), 3000.0, 50.0);

  // The middle segment: half-way in, still playing.
  press(kit::ElementId("seek", 50));
  look = past_call_playback_look(home());
  EXPECT_TRUE(look->playing);
  // Segment 50 starts half-way: 50 of 100 parts of 3,000 ms is 1,500 ms.
  EXPECT_GE(look->position_ms, 1500);
  EXPECT_LT(look->position_ms, 2500);

  // The second line: its recording from the line on, and the line carries the marker.
  press(kit::ElementId("said", 1));
  look = past_call_playback_look(home());
  // The line was said at 12,100 ms of the call and the recording began at 10,000, so playback
  // jumps to 2,100 ms.
  EXPECT_GE(look->position_ms, 2100);
  EXPECT_LT(look->position_ms, 2900);
  const kit::Element* said = tree().find(kit::ElementId("said", 1));
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->find("said-marker")) << "the line being said is marked";
  EXPECT_FALSE(tree().find(kit::ElementId("said", 0))->find("said-marker"));
  EXPECT_TRUE(contains(page_texts(), "0:02 / 0:03"));

  // Play again pauses; another page stops it.
  press("play");
  EXPECT_FALSE(past_call_playback_look(home())->playing);
  select("team", 2);
  // Leaving the page does more than pause: the home holds no playback at all afterwards.
  EXPECT_FALSE(past_call_playback_look(home()));
  fs::remove(file);
}

// The Recordings tab shows its count even when it is 0, while the Transcript tab carries no
// number.
TEST_F(PastCallPage, RecordingsCountShowsZero) {
  select("q", 0);
  EXPECT_EQ(texts("tab-recordings"), (std::vector<std::string>{"Recordings", "0"}));
  EXPECT_EQ(texts("tab-transcript"), (std::vector<std::string>{"Transcript"}));
}

// "team" has three calls, so position 7 names none of them. The page falls back to the room and
// has no pager.
TEST_F(PastCallPage, PositionPastTheCallsShowsTheRoomPage) {
  select("team", 7);
  EXPECT_FALSE(tree().find("older"));
  EXPECT_TRUE(contains(page_texts(), "Team"));
}

TEST_F(PastCallPage, TranscriptTimelineRows) {
  update_shell([&](shell::Shell& s) {
    HistoryItem& call = s.store.history[1];
    // Both people join at 0 ms, the same moment as the first line said, so the order of the rows
    // has to be settled by kind.
    call.events = {{0, "Me Myself", CallEventKind::Joined}, {0, "A", CallEventKind::Joined}};
    // The two lines of "A b" are a second apart, so they form one group under a single "A" label.
    // The last line is marked as the user's own and comes at 61 s.
    call.transcript = {{0, "A b", false, "hello"},
                       {1000, "A b", false, "again"},
                       {61'000, "Me Myself", true, "mine"}};
    call.recordings = {{"/nowhere/r.m4a", 0, 0, false, {}, {}}};
  });
  select("team", 0);
  const auto texts = page_texts();
  const std::string start = local_time::clock_text(now - 600);
  // Gives a text's place among the page's texts, so comparing two places compares which row comes
  // first.
  const auto at = [&](const std::string& text) {
    return std::ranges::find(texts, text) - texts.begin();
  };
  EXPECT_TRUE(contains(texts, "Call started · " + start));
  EXPECT_TRUE(contains(texts, "You joined · " + start));
  EXPECT_LT(at("A joined · " + start), at("A · " + start)) << "events first at equal times";
  EXPECT_LT(at("hello"), at("again"));
  EXPECT_EQ(std::ranges::count(texts, "A · " + start), 1) << "the second line goes on unlabelled";
  EXPECT_TRUE(
      contains(texts, local_time::clock_text(now - 600 + 61)));  // the user's own: time alone
  EXPECT_FALSE(contains(texts,
                        "This call wasn't transcribed. Press Transcribe in a call, and "
                        "what everyone says shows up on its page."));
  // Only the line inside the recording (0 s up to 1 s, the end excluded) points at it.
  EXPECT_TRUE(tree().find(kit::ElementId("said", 2)));
  EXPECT_FALSE(tree().find(kit::ElementId("said", 3)));
  EXPECT_TRUE(tree().find(kit::ElementId("seek", 0)));
  // The call began 600 s before `now` and lasted 600 s, so it ended at `now`, after 10 minutes.
  EXPECT_TRUE(contains(texts, "Call ended · " + local_time::clock_text(now) + " · 10 min"));
}

}  // namespace
}  // namespace orvix_desktop::home
