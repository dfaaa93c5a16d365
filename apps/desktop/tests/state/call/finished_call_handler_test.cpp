// A finished call leg through the Shell's handler: the history record, and what the user sees
// next for each slot the call held.
#include "apps/desktop/src/state/call/finished_call_handler.h"

#include <gtest/gtest.h>

#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"

namespace orvix_desktop::call {
namespace {

using Clock = std::chrono::system_clock;

// The tests fill the Shell's slots by hand, then pass a call and its record to the handler. The
// two are separate inputs: the slot is found by the call, while the history item comes from the
// record.
class FinishedCallHandler : public home::testing::HomeFixture {
 protected:
  // Start and duration agree, 90 seconds each, as for a call that ends now. The record's name is
  // built from the id, so "held" gives "held room" and differs from the name given to make_call.
  call::CallRecord record(const std::string& room) {
    call::CallRecord r;
    r.room_id = room;
    r.room_name = room + " room";
    r.duration = std::chrono::seconds(90);
    r.started = Clock::now() - std::chrono::seconds(90);
    return r;
  }
  void finish(const kit::Entity<call::Call>& call, const call::CallRecord& r) {
    // The handler takes both the Shell and its Context, so it runs inside an update of the Shell;
    // settle then lets follow-up work finish before a test looks at the result.
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      record_finished_call(s, call, r, cx);
    });
    settle();
  }
  // Keeps "no notice" apart from an empty text, so one comparison covers both outcomes.
  std::optional<std::string> notice_of(const kit::Entity<call::Call>& call) {
    const auto& notice = app.read(call).notice;
    if (!notice) return std::nullopt;
    return notice->text;
  }
};

TEST_F(FinishedCallHandler, HistoryKeepsTheNewest200) {
  update_shell([](shell::Shell& s) {
    // Fills the history to its limit, newest first: the first item started at 1000, the last at
    // 801.
    for (int i = 0; i < 200; ++i) {
      s.store.history.push_back(home::testing::past_call("old", 1000 - i, 1000 - i));
    }
  });
  auto call = make_call("r", "R", true);
  auto r = record("r");
  r.started.reset();  // never connected
  finish(call, r);
  ASSERT_EQ(shell().store.history.size(), 200u);
  EXPECT_EQ(shell().store.history.front().room_id, "r");
  EXPECT_EQ(shell().store.history.front().started, 0u);
  // The new record makes 201 items, so the one from 801 is dropped and the one from 802 becomes
  // the last.
  EXPECT_EQ(shell().store.history.back().started, 1000u - 198);  // the oldest one fell off
}

// When the current call ends, the held one moves into its slot and the held slot empties. As a
// call is still going on, the Home window has no reason to open.
TEST_F(FinishedCallHandler, TheHeldCallComesBackAndNoHomeOpens) {
  auto held = make_call("held", "Held room", true);
  app.update(held,
             [](call::Call& c, kit::Context<call::Call>&) { c.away = true; });  // stepped away
  auto current = make_call("cur", "Current room", true);
  update_shell([&](shell::Shell& s) {
    s.held_call = shell::CallSlot{held, {}};
    s.current_call = shell::CallSlot{current, {}};
  });
  finish(current, record("cur"));
  ASSERT_TRUE(shell().current_call);
  EXPECT_TRUE(shell().current_call->call == held);
  EXPECT_FALSE(shell().held_call);
  // This name comes from the held call itself, hence the capital letter; the finished call's
  // record has no part in it.
  EXPECT_EQ(notice_of(held), "Back in Held room");
  EXPECT_TRUE(app.windows().empty());
  EXPECT_EQ(shell().store.history.size(), 1u);
  EXPECT_EQ(synced_calls, (std::vector<kit::EntityId>{current.id()}));  // its windows go
}

// "q" is not among the saved rooms, so its past call is listed under History.
TEST_F(FinishedCallHandler, WithNothingLeftTheHomeWindowOpensOnTheCall) {
  auto current = make_call("q", "Quick", true);
  update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{current, {}}; });
  finish(current, record("q"));
  EXPECT_FALSE(shell().current_call);
  ASSERT_TRUE(shell().main_window);
  // The handler opened this window, not the fixture, so its handle is taken over before home() is
  // used.
  window = kit::WindowHandle<home::Home>(shell().main_window->id());
  EXPECT_EQ(home().selection.kind, home::PageKind::PastCall);
  EXPECT_EQ(home().selection.room_id, "q");
  EXPECT_EQ(home().side_tab, home::SideTab::History);
}

TEST_F(FinishedCallHandler, AnOpenHomeWindowShowsTheCallAndComesForward) {
  // The room has to be saved before the call finishes, because the side tab is chosen by whether
  // the store knows the room.
  update_shell(
      [](shell::Shell& s) { s.store.rooms = {home::testing::saved_room("team", "Team")}; });
  open();
  auto current = make_call("team", "Team", true);
  update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{current, {}}; });
  finish(current, record("team"));
  EXPECT_EQ(home().selection.kind, home::PageKind::PastCall);
  EXPECT_EQ(home().side_tab, home::SideTab::Rooms);  // a saved room's call is listed under Rooms
  EXPECT_TRUE(app.window(window->id())->is_active());
}

// The held call ends: a current call that goes on says so; one that is itself over does not.
TEST_F(FinishedCallHandler, TheHeldCallEndingLeavesANoticeInACurrentCallThatGoesOn) {
  struct Row {
    call::Leg current_leg;
    std::optional<std::string> notice;
  };
  const std::vector<Row> rows = {
      {call::Leg::Connected, "The call in held room ended"},
      {call::Leg::Ended, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.current_leg));
    auto held = make_call("held", "Held room", true);
    auto current = make_call("cur", "Current room", true);
    // The leg is set directly, without running a connection, since the handler's choice rests on
    // this value.
    app.update(current, [&](call::Call& c, kit::Context<call::Call>&) { c.leg = row.current_leg; });
    update_shell([&](shell::Shell& s) {
      s.held_call = shell::CallSlot{held, {}};
      s.current_call = shell::CallSlot{current, {}};
    });
    finish(held, record("held"));
    EXPECT_FALSE(shell().held_call);
    ASSERT_TRUE(shell().current_call);
    EXPECT_TRUE(shell().current_call->call == current);
    // The notice names the room as the finished record does, "held room", not as the held call
    // does, "Held room".
    EXPECT_EQ(notice_of(current), row.notice);
    EXPECT_TRUE(app.windows().empty());
    // Empties the slot so the next row starts clean. The history is kept, which is why it holds
    // two items after the loop.
    update_shell([](shell::Shell& s) { s.current_call.reset(); });
  }
  EXPECT_EQ(shell().store.history.size(), 2u);
}

// Neither call is held or current here, so the handler has to find the finished one in the list of
// ending calls and leave the other in place.
TEST_F(FinishedCallHandler, AnEndingCallLeavesItsList) {
  auto a = make_call("a", "A", true);
  auto b = make_call("b", "B", true);
  update_shell([&](shell::Shell& s) {
    s.ending_calls.push_back(shell::CallSlot{a, {}});
    s.ending_calls.push_back(shell::CallSlot{b, {}});
  });
  finish(a, record("a"));
  ASSERT_EQ(shell().ending_calls.size(), 1u);
  EXPECT_TRUE(shell().ending_calls[0].call == b);
}

}  // namespace
}  // namespace orvix_desktop::call
