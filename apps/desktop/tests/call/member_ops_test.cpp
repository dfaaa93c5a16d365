// Which members the floating widget shows, and in what order; names and principals.
#include "apps/desktop/src/call/member_ops.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::call {
namespace {

using std::chrono::seconds;

// Checks the rules that pick and order members for display, and the readers that look members up
// by name or identity. Plain Member values are enough for showing and sorting, with a fixed "now"
// passed in so that the time limits can be tested exactly. The readers work on entities and
// therefore need an App.
TEST(MemberIsShownTest, SmallCallsSharersTheAudibleAndTheRecentlyActive) {
  // Five hours above the clock's zero, so that taking off an hour or less still gives a positive
  // time.
  const Instant now = Instant(std::chrono::hours(5));
  const std::vector<std::string> sharers = {"sam:1"};
  // Members are move-only: each row says how to make its member.
  struct Row {
    const char* name;
    std::optional<Instant> last_active;
    std::string identity;
    bool muted, away, speaking, everyone, shown;
  };
  // After the first row `everyone` is off, so each member needs a reason of its own to be shown.
  // The muted one was last active 3600 s ago, far beyond the limit, so being muted is what keeps
  // it. The limit itself is inclusive: 120 s is shown, one nanosecond more is not.
  const std::vector<Row> rows = {
      {"a small call shows everyone", {}, "x", false, false, false, true, true},
      {"a sharer", {}, "sam:1", false, false, false, false, true},
      {"muted for an hour", now - seconds(3600), "x", true, false, false, false, true},
      {"away", {}, "x", false, true, false, false, true},
      {"speaking", {}, "x", false, false, true, false, true},
      {"active exactly 120 s ago", now - seconds(120), "x", false, false, false, false, true},
      {"active 120 s and a nanosecond ago", now - seconds(120) - std::chrono::nanoseconds(1), "x",
       false, false, false, false, false},
      {"active in the future", now + seconds(9), "x", false, false, false, false, true},
      {"never active", {}, "x", false, false, false, false, false},
  };
  for (const auto& row : rows) {
    const Member member{.identity = row.identity,
                        .last_active = row.last_active,
                        .speaking = row.speaking,
                        .muted = row.muted,
                        .away = row.away};
    EXPECT_EQ(member_is_shown(member, row.everyone, sharers, now), row.shown) << row.name;
  }
}

TEST(MemberSortOrderTest, SharersThenSpeakersThenTheMostRecentlyActive) {
  const Instant now = Instant(std::chrono::hours(5));
  const std::vector<std::string> sharers = {"sam:1"};
  std::vector<Member> members;
  members.push_back({.identity = "old:1", .last_active = now - seconds(50)});
  members.push_back({.identity = "never:1"});
  members.push_back({.identity = "recent:1", .last_active = now - seconds(5)});
  members.push_back({.identity = "talker:1", .last_active = now - seconds(90), .speaking = true});
  members.push_back({.identity = "sam:1", .last_active = now - seconds(300)});
  // Each rule beats the next: sam:1 was active 300 s ago but is sharing, talker:1 90 s ago but is
  // speaking; then 5 s comes before 50 s, and a member with no time at all goes last.
  std::stable_sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
    return member_sort_order(a, b, sharers);
  });
  std::vector<std::string> order;
  for (const auto& m : members) order.push_back(m.identity);
  EXPECT_EQ(order, (std::vector<std::string>{"sam:1", "talker:1", "recent:1", "old:1", "never:1"}));

  // Two members equal on every rule must not come before each other either way round;
  // std::stable_sort needs that of its comparison.
  const Member a{.identity = "a", .last_active = now}, b{.identity = "b", .last_active = now};
  EXPECT_FALSE(member_sort_order(a, b, sharers));
  EXPECT_FALSE(member_sort_order(b, a, sharers));
}

TEST(MemberReadersTest, NamesPrincipalsAndExactLookups) {
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
  std::vector<kit::Entity<Member>> members = {
      create_member(app, "ann:phone:2", "  Ann\u00a0Lee"),
      create_member(app, "Bob", "   "),
  };
  // Leading spaces are skipped and the no-break space ends the word, so "Lee" is left out.
  EXPECT_EQ(member_first_word_name(members[0], app), "Ann");
  // A name of nothing but spaces has no first word and comes back unchanged.
  EXPECT_EQ(member_first_word_name(members[1], app), "   ");
  // The principal is the part before the first colon, and the whole identity if there is none.
  EXPECT_EQ(principal_of("ann:phone:2"), "ann");
  EXPECT_EQ(principal_of("Bob"), "Bob");
  EXPECT_TRUE(has_member_with_principal(members, "ann", false, app));
  EXPECT_FALSE(has_member_with_principal(members, "ann", true, app));
  // Identities are compared exactly: neither a different case nor a leading space matches "Bob".
  EXPECT_FALSE(find_member_slot_by_identity(members, "bob", app));
  EXPECT_FALSE(find_member_slot_by_identity(members, " Bob", app));
  EXPECT_EQ(find_member_slot_by_identity(members, "Bob", app)->second, 1u);
}

}  // namespace
}  // namespace orvix_desktop::call
