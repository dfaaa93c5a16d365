// "Keep as room" against a loopback service: the keep reads the room of GET /rooms/{id} and
// nothing else of the detail, so parts a newer service adds or shapes differently (people,
// members, invitations) never make the keep fail.

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/desktop/src/state/account/room_requests.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"
#include "core/http/testing/test_server.h"

namespace orvix_desktop::testing {
namespace {

using orvix_core::http::testing::TestAnswer;
using orvix_core::http::testing::TestServer;

class KeepRoomTest : public AccountFixture {};

TEST_F(KeepRoomTest, OnlyTheRoomOfTheDetailIsRead) {
  const struct {
    const char* name;
    // Spliced as raw JSON text after the room, so each case changes the shape of the other parts
    // while the room stays well formed.
    const char* rest;  // the detail's other members
  } cases[] = {
      {"members that are not a list", R"("members": 5, "invites": [])"},
      {"people of another shape", R"("people": [{"id": 7}], "members": [])"},
      {"an invitation of another shape", R"("members": [], "invites": [null])"},
  };
  TestServer server(TestServer::Scheme::Http);
  set_up_account(shell::Session{.server = server.origin(), .name = "Ann", .token = "t"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The room starts with an expiry. The answer to the keep below has none, and that difference
    // is how the test later tells a kept room from a merely fetched one.
    const std::string room = R"({"id": "r1", "name": "Quick call", "kind": "direct", "owner": "u1",
                                 "expires": 1900000000})";
    server.answer("/api/rooms/r1",
                  TestAnswer::json(200, R"({"room": )" + room + ", " + c.rest + "}"));
    server.answer("/api/rooms/r1/keep",
                  TestAnswer::json(200, R"({"id": "r1", "name": "Quick call", "kind": "direct",
                                            "owner": "u1"})"));
    // Clears the previous case's requests, so that the wait for a count of 1 sees this case's
    // keep.
    server.clear_requests();
    app.update(shell::global_shell(app), [](shell::Shell& s, auto& cx) {
      // The previous case left r1 cached without an expiry and bookmarked. Uncleared, both would
      // satisfy the checks below before this case had done anything.
      s.store.rooms.clear();
      s.store.bookmarks.clear();
      s.notice_text.clear();
      // The bookmark is filed under this account id, which is why the last check looks it up under
      // "u1".
      s.store.rooms_principal = "u1";
      account::save_room_from_history(s, cx, "r1", "Standup");
    });
    ASSERT_TRUE(pump_until([&] { return server.count("/api/rooms/r1/keep") == 1; }))
        << shell().notice_text;
    // A second wait is needed because the request reaching the server does not mean that its
    // answer has been applied to the store.
    ASSERT_TRUE(pump_until([&] {
      const auto& rooms = shell().store.rooms;
      return std::any_of(rooms.begin(), rooms.end(),
                         [](const auto& r) { return r.id == "r1" && !r.expires; });
    })) << shell().notice_text;
    // Looks for the one text that reports a failed keep, so an unrelated notice does not fail the
    // case.
    EXPECT_EQ(shell().notice_text.find(account::kCouldNotSaveRoomText), std::string::npos);
    EXPECT_TRUE(shell().store.bookmarks.at("u1").contains("r1"));
  }
}

}  // namespace
}  // namespace orvix_desktop::testing
