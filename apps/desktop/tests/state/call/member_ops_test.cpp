// Members' names and principals, and the exact lookups by identity.
#include "apps/desktop/src/state/call/member_ops.h"

#include <gtest/gtest.h>

#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::call {
namespace {


// The principal is the part of the identity before the first colon, or all of it when there is
// none. Lookups compare the whole identity, so a different case or an extra space finds nobody.
TEST(MemberReadersTest, NamesPrincipalsAndExactLookups) {
  kit::testing::FakeExecutor executor;
  // Declared after the executor it refers to, so it is destroyed first.
  kit::App app{{.executor = executor}};
  std::vector<kit::Entity<Member>> members = {
      create_member(app, "ann:phone:2", "  Ann\u00a0Lee"),
      create_member(app, "Bob", "   "),
  };
  EXPECT_EQ(member_first_word_name(members[0], app), "Ann");
  EXPECT_EQ(member_first_word_name(members[1], app), "   ");
  EXPECT_EQ(principal_of("ann:phone:2"), "ann");
  EXPECT_EQ(principal_of("Bob"), "Bob");
  EXPECT_FALSE(find_member_slot_by_identity(members, "bob", app));
  EXPECT_FALSE(find_member_slot_by_identity(members, " Bob", app));
  EXPECT_EQ(find_member_slot_by_identity(members, "Bob", app)->second, 1u);
}

}  // namespace
}  // namespace orvix_desktop::call
