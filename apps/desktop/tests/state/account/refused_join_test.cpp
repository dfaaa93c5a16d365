// A call's join refused with 401: the session ends only when the refused token is still the
// session's, and then a sign-in is asked for with the call's room as its target.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"

namespace orvix_desktop::testing {
namespace {

class RefusedJoin : public ShellFixture {};

TEST_F(RefusedJoin, OnlyTheCurrentTokenEndsTheSession) {
  struct Case {
    const char* name;
    std::optional<shell::SignInRequest> pending;
    bool creating_room;
    std::optional<std::string> refused;
    // After:
    bool expired;
    std::optional<shell::SignInRequest> request;
    // How far sign_in_count rises. It stays 0 when a sign-in was pending already, although the
    // request may then change its target.
    int count_raised;
    bool creating_after;
  };
  // With the older token nothing changes, even a pending request or a quick call being created.
  // With the current one the session ends and room-1 becomes the target, replacing "other" in the
  // fourth row without raising the count. The last row also ends the creation of the quick call.
  const std::vector<Case> cases = {
      {"an older token (signed in again meanwhile)", std::nullopt, false, "old", false,
       std::nullopt, 0, false},
      {"the older token while a sign-in is pending", shell::SignInRequest{"other"}, true, "old",
       false, shell::SignInRequest{"other"}, 0, true},
      {"the current token", std::nullopt, false, "now", true, shell::SignInRequest{"room-1"}, 1,
       false},
      {"a pending sign-in for another room", shell::SignInRequest{"other"}, false, "now", true,
       shell::SignInRequest{"room-1"}, 0, false},
      {"while a quick call is being created", std::nullopt, true, "now", true,
       shell::SignInRequest{"room-1"}, 1, false},
  };
  set_up({.name = "ann", .token = "now"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t count = 0;
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>&) {
      // An earlier row may have ended the session, so the token is put back each time.
      s.session.token = "now";
      s.notice_text.clear();
      s.sign_in_request = c.pending;
      s.creating_room = c.creating_room;
      // The count carries on from row to row, so each row compares against the value it started
      // with.
      count = s.sign_in_count;
    });
    // Lets the effects of the prepared state run first, so they are not mixed up with those of the
    // refusal.
    settle();
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      account::expire_session_for_call(s, cx, "room-1", c.refused);
    });
    settle();
    EXPECT_EQ(!shell().session.token.has_value(), c.expired);
    EXPECT_EQ(shell().notice_text.empty(), !c.expired);
    EXPECT_EQ(shell().sign_in_request, c.request);
    EXPECT_EQ(shell().sign_in_count, count + c.count_raised);
    EXPECT_EQ(shell().creating_room, c.creating_after);
  }
}

}  // namespace
}  // namespace orvix_desktop::testing
