// The account upkeep's rules, applied to answers handed in directly: the token check, the
// counters and the rooms revision that keep an older room list from winning, the live states,
// the first-run name prompt, the tick rule of room reloads, and saving the display name.

#include "apps/desktop/src/state/account/account_upkeep.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "core/store/room_cache.h"

namespace orvix_desktop::testing {
namespace {

using account::AccountAnswer;
using account::SentRequest;
using orvix_core::store::Live;
using orvix_core::store::Principal;
using orvix_core::store::SavedRoom;

// The default owner is the account that SetUp signs in, so a room is the person's own unless a
// test says otherwise.
SavedRoom room(std::string id, std::string name, std::string owner = "u1") {
  SavedRoom r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.kind = orvix_core::store::RoomKind::Public;
  r.owner = std::move(owner);
  return r;
}

class AccountUpkeepTest : public AccountFixture {
 protected:
  void SetUp() override {
    // Signed in as u1 with a known account. Set-up runs without the token so that it sends
    // nothing: every answer here is handed in by the test.
    set_up_account(shell::Session{
        .server = "http://127.0.0.1:9", .name = "Ann", .name_from_command_line = true});
    // The token goes in once set-up is over, and the answers below must carry this same "t1" to be
    // accepted.
    with_shell([](shell::Shell& s, auto&) {
      s.session.token = "t1";
      s.principal = Principal{.id = "u1", .name = "Ann", .kind = "user"};
      orvix_core::store::set_rooms_principal(s.store, "u1");
      s.store.rooms = {room("r1", "One")};
    });
  }
  template <class F>
  void with_shell(F&& fn) {
    // Settling after the update lets the effects it queued run, such as opening a sign-in window,
    // so the checks that follow see the finished state.
    app.update(shell::global_shell(app),
               [&](shell::Shell& s, kit::Context<shell::Shell>& cx) { fn(s, cx); });
    settle();
  }
  std::vector<std::string> room_names() {
    std::vector<std::string> names;
    for (const auto& r : shell().store.rooms) names.push_back(r.name);
    return names;
  }
  AccountAnswer account_of(std::string id, std::string name, std::vector<SavedRoom> rooms) {
    // The pair is the success side of an AccountAnswer; tests of failures pass std::unexpected
    // with an AccountFailure instead.
    return std::pair(Principal{.id = std::move(id), .name = std::move(name), .kind = "user"},
                     std::move(rooms));
  }
};

TEST_F(AccountUpkeepTest, OlderRoomListsNeverWin) {
  struct Row {
    const char* name;
    SentRequest sent;   // the token, the revision and the counter the answer was sent with
    bool local_change;  // the cached rooms changed after sending
    std::string account;
    bool applied;
  };
  // The last applied counter is 2, so 5 is newer and an equal 2 is refused. The final row has both
  // an old counter and a local change, each of which refuses a list of the same account, yet it
  // applies: the cached rooms belong to u1 and must not outlive the switch to u2.
  const std::vector<Row> rows = {
      {"a newer answer of the same account", {"t1", 0, 5}, false, "u1", true},
      {"an answer for another token", {"t0", 0, 5}, false, "u1", false},
      {"a local change since sending", {"t1", 0, 5}, true, "u1", false},
      {"not newer than the last applied list", {"t1", 0, 2}, false, "u1", false},
      {"another account applies anyway", {"t1", 0, 2}, true, "u2", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Everything the rules compare is set again for each row, because an applied answer replaces
    // the rooms, the counter and possibly the account. Without this a row would depend on the ones
    // before it.
    with_shell([&](shell::Shell& s, auto&) {
      s.applied_seq = 2;
      s.session.token = "t1";
      s.store.rooms_principal = "u1";
      s.store.rooms = {room("r1", "One")};
      s.store.rooms_revision = row.local_change ? 1 : 0;
      s.principal = Principal{.id = "u1", .name = "Ann", .kind = "user"};
    });
    with_shell([&](shell::Shell& s, auto& cx) {
      account::on_account_fetched(s, cx, row.sent,
                                  account_of(row.account, "Ann", {room("r2", "Two", row.account)}));
    });
    EXPECT_EQ(room_names(),
              row.applied ? std::vector<std::string>{"Two"} : std::vector<std::string>{"One"});
    // The account itself is taken from an answer with the current token even when its room list is
    // refused. The row sent with "t0" is left out, as its answer is dropped whole.
    if (row.sent.token == "t1") EXPECT_EQ(shell().principal->id, row.account);
  }
}

TEST_F(AccountUpkeepTest, PeriodicRoomListsNeedAnUnchangedRevision) {
  with_shell([](shell::Shell& s, auto& cx) {
    s.applied_seq = 3;
    // The counter equals the last applied one and the list still applies. An account answer with
    // an equal counter is refused, so the two comparisons differ and must not be merged into one.
    account::on_rooms_fetched(s, cx, {"t1", s.store.rooms_revision, 3},
                              std::vector{room("r2", "Two")});
  });
  EXPECT_EQ(room_names(), std::vector<std::string>{"Two"}) << "the same counter still applies";
  with_shell([](shell::Shell& s, auto& cx) {
    // Read before the rename, as a request sent earlier would have done. The rename raises the
    // store's revision, so the answer is refused although its counter 9 is newer than 3; otherwise
    // the old list would undo the rename.
    const std::uint64_t sent_revision = s.store.rooms_revision;
    orvix_core::store::rename_saved_room(s.store, "r2", "Renamed");
    account::on_rooms_fetched(s, cx, {"t1", sent_revision, 9}, std::vector{room("r3", "Three")});
  });
  EXPECT_EQ(room_names(), std::vector<std::string>{"Renamed"});
  with_shell([](shell::Shell& s, auto& cx) {
    // Here the revision is current, which leaves the counter as the reason for refusal: 2 is below
    // the applied 3.
    account::on_rooms_fetched(s, cx, {"t1", s.store.rooms_revision, 2},
                              std::vector{room("r3", "3")});
  });
  EXPECT_EQ(room_names(), std::vector<std::string>{"Renamed"}) << "older than the applied list";
}

TEST_F(AccountUpkeepTest, LiveStatesFollowTheNewestAnswerAndStayWhenLeftOut) {
  with_shell([](shell::Shell& s, auto&) {
    s.store.rooms = {room("r1", "One"), room("r2", "Two")};
  });
  auto live = [](std::uint64_t count) { return Live{.count = count}; };
  with_shell([&](shell::Shell& s, auto& cx) {
    // Answer 2 sets r1 to 2 and r2 to 1. Answer 1 arrives later but is older, so its 9 is ignored.
    // Answer 3 sets r1 to 3, leaves r2 out and names a room that is not cached. The last one
    // carries another token, so its 7 never reaches r2 despite the highest number.
    account::on_live_rooms_fetched(
        s, cx, "t1", 2, std::map<std::string, Live>{{"r1", live(2)}, {"r2", live(1)}}, 1000);
    account::on_live_rooms_fetched(s, cx, "t1", 1, std::map<std::string, Live>{{"r1", live(9)}},
                                   1001);
    account::on_live_rooms_fetched(
        s, cx, "t1", 3, std::map<std::string, Live>{{"r1", live(3)}, {"zz", live(5)}}, 1002);
    account::on_live_rooms_fetched(s, cx, "t0", 4, std::map<std::string, Live>{{"r2", live(7)}},
                                   1003);
  });
  const auto& rooms = shell().store.rooms;
  EXPECT_EQ(rooms[0].live_state->count, 3u);
  EXPECT_EQ(rooms[0].live_state->request_number, 3u);
  EXPECT_EQ(rooms[0].live_state->received_at, 1002);
  EXPECT_EQ(rooms[1].live_state->count, 1u) << "left out of the newest answer: kept";
}

TEST_F(AccountUpkeepTest, OnlyTheFirstFetchOfANamelessAccountAsksForAName) {
  with_shell([&](shell::Shell& s, auto& cx) {
    // Raising the counter in place gives the answer a number newer than earlier ones, so it is not
    // dropped as old before the name rule is reached.
    account::on_account_fetched(s, cx, {"t1", 0, ++s.request_seq}, account_of("u1", "", {}));
  });
  EXPECT_FALSE(shell().needs_name) << "the account was known already";
  with_shell([&](shell::Shell& s, auto& cx) {
    // With no known account the same nameless answer counts as the first fetch, and this is what
    // opens the onboarding window.
    s.principal.reset();
    account::on_account_fetched(s, cx, {"t1", 0, ++s.request_seq}, account_of("u1", "", {}));
  });
  EXPECT_TRUE(shell().needs_name);
  EXPECT_TRUE(view<sign_in::Onboarding>());
}

TEST_F(AccountUpkeepTest, ErrorsBecomeTheNoticeAndARefusalExpiresTheSession) {
  with_shell([](shell::Shell& s, auto& cx) {
    // The flag tells a refusal from other failures. False shows the given text and keeps the
    // account, since being unreachable says nothing about the token.
    account::on_account_fetched(
        s, cx, {"t1", 0, 1}, std::unexpected(account::AccountFailure{false, "Can't reach Orvix"}));
  });
  EXPECT_EQ(shell().notice_text, "Can't reach Orvix");
  EXPECT_TRUE(shell().principal) << "the previous account stays";
  with_shell([](shell::Shell& s, auto& cx) {
    // True ends the session: token, account and cached rooms go, and a sign-in is asked for. The
    // notice is the fixed expiry text, not the "expired" passed here.
    account::on_account_fetched(s, cx, {"t1", 0, 2},
                                std::unexpected(account::AccountFailure{true, "expired"}));
  });
  EXPECT_FALSE(shell().session.token);
  EXPECT_FALSE(shell().principal);
  EXPECT_TRUE(shell().store.rooms.empty());
  EXPECT_EQ(shell().notice_text, account::kSessionExpiredText);
  EXPECT_TRUE(shell().sign_in_request);
  EXPECT_TRUE(view<sign_in::SignInWindow>());
}

TEST_F(AccountUpkeepTest, AFetchClearsOnlyTheAccountsOwnFailure) {
  auto fetched = [&] {
    with_shell([&](shell::Shell& s, auto& cx) {
      account::on_account_fetched(s, cx, {"t1", 0, ++s.request_seq}, account_of("u1", "Ann", {}));
    });
  };
  // This text comes from a call link, so a successful fetch must leave it. The second half puts up
  // the account's own failure, which the same fetch does clear; a fetch that emptied the notice
  // without checking its source would fail here.
  with_shell([](shell::Shell& s, auto&) { s.notice_text = shell::kNotACallLinkText; });
  fetched();
  EXPECT_EQ(shell().notice_text, shell::kNotACallLinkText) << "not the account's to clear";
  with_shell([](shell::Shell& s, auto& cx) {
    account::on_account_fetched(
        s, cx, {"t1", 0, ++s.request_seq},
        std::unexpected(account::AccountFailure{false, "Can't reach Orvix"}));
  });
  EXPECT_EQ(shell().notice_text, "Can't reach Orvix");
  fetched();
  EXPECT_EQ(shell().notice_text, "") << "reachable again";
}

TEST_F(AccountUpkeepTest, RoomListsReloadOnEveryFifteenthTickButTheFirst) {
  // A reload that sends a request raises request_seq, so a changed counter marks the ticks that
  // fetched. Tick 0 is a multiple of 15 too and has to be excluded explicitly.
  std::vector<std::uint64_t> fetched;
  for (std::uint64_t tick = 0; tick <= 31; ++tick) {
    const std::uint64_t before = shell().request_seq;
    with_shell([&](shell::Shell& s, auto& cx) { account::reload_rooms(s, cx, tick); });
    if (shell().request_seq != before) fetched.push_back(tick);
  }
  EXPECT_EQ(fetched, (std::vector<std::uint64_t>{15, 30}));
}

TEST_F(AccountUpkeepTest, SavingANameTrimsItAndFinishesTheSignIn) {
  with_shell([](shell::Shell& s, auto& cx) {
    // Without a token there is no account to save the name to, so it goes into the store.
    s.session.token.reset();
    s.needs_name = true;
    s.join_after_sign_in = "room-7";
    // The no-break space takes two bytes in UTF-8, so trimming plain ASCII blanks would leave it
    // at the front. The space inside the name stays.
    account::save_display_name(s, cx, "  \u00A0Ann Lee ", /*after_sign_in=*/true);
  });
  EXPECT_EQ(shell().session.name, "Ann Lee");
  EXPECT_EQ(shell().store.name, "Ann Lee") << "signed out: saved here";
  EXPECT_FALSE(shell().needs_name);
  ASSERT_EQ(started_calls.size(), 1u);
  EXPECT_EQ(started_calls[0].room_id, "room-7");

  // A blank name must not trap the person in the prompt: the stored name is kept and needs_name is
  // cleared all the same.
  with_shell([](shell::Shell& s, auto& cx) {
    s.needs_name = true;
    account::save_display_name(s, cx, "   ", /*after_sign_in=*/true);
  });
  EXPECT_EQ(shell().store.name, "Ann Lee") << "a blank name is not stored";
  EXPECT_FALSE(shell().needs_name) << "but the sign-in still finishes";
}

}  // namespace
}  // namespace orvix_desktop::testing
