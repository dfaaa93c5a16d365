// The home window's Shell updates that touch only the Shell.

#include "apps/desktop/src/state/shell/home_shell_steps.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "apps/desktop/tests/support/written_store.h"
#include "core/store/store_file.h"

namespace orvix_desktop::testing {
namespace {

class HomeShellSteps : public ShellFixture {};

// Hiding drops the room from the saved list either way, but the id is remembered under a principal
// only when the store names one.
TEST_F(HomeShellSteps, HiddenRoomStaysHiddenOnlyForAKnownAccount) {
  set_up({.name = "ann", .token = "t"});
  for (const bool signed_in : {true, false}) {
    SCOPED_TRACE(signed_in);
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      // Both passes use the same Shell, so the store is replaced whole each time. That puts
      // rooms_revision back to its default, and the last check of 1 counts this pass's single
      // hide.
      s.store = {};
      if (signed_in) s.store.rooms_principal = "p1";
      s.store.rooms = {{.id = "a"}, {.id = "b"}, {.id = "c"}};
      shell::hide_room(s, cx, "b");
    });
    const auto saved =
        desktop_test::written_store(app, store_file).value_or(orvix_core::store::Store{});
    ASSERT_EQ(saved.rooms.size(), 2u);
    EXPECT_EQ(saved.rooms[0].id, "a");
    EXPECT_EQ(saved.rooms[1].id, "c");
    // Signed out, the entry for "p1" must be missing altogether.
    EXPECT_EQ(saved.hidden_rooms.contains("p1"), signed_in);
    EXPECT_EQ(shell().store.rooms_revision, 1u);
  }
}

}  // namespace
}  // namespace orvix_desktop::testing
