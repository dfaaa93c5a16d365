// What each room-access action sends first, what an invitation answer gives, and the texts of
// the window's kinds, room link and expiry.
#include <gtest/gtest.h>

#include "apps/desktop/src/windows/rooms/room_access_requests.h"
#include "apps/desktop/src/windows/rooms/room_access_texts.h"
#include "apps/desktop/tests/support/time_zone.h"

namespace orvix_desktop::rooms {
namespace {

using orvix_core::http::Json;
using orvix_core::store::RoomKind;

// Every row is sent with the same target, name and email, so a row's body shows which of them its
// action uses. The ids contain characters that have a meaning in a URL: "r/1 ?" must arrive as
// r%2F1%20%3F and "h/../x" as h%2F..%2Fx. Left unescaped, the slashes would split the id into
// several segments and the question mark would start a query.
TEST(RoomAccessRequests, EachActionSendsItsOwnRequestWithTheIdsAsOneSegment) {
  struct Case {
    shell::RoomAccessAction action;
    RoomKind kind;
    std::optional<std::string> room;
    const char* method;  // empty: nothing is sent
    const char* path;
    const char* body;  // JSON text in key order; empty for none
  };
  // Refresh yields no request even with a room id, and Keep yields none when the room id is
  // absent. Create is the action that works without a room, and its three rows differ only in the
  // kind written to the body.
  const std::vector<Case> cases = {
      {shell::RoomAccessAction::Refresh, RoomKind::Private, "r/1 ?", "", "", ""},
      {shell::RoomAccessAction::Create, RoomKind::Public, std::nullopt, "POST", "/rooms",
       R"({"name":"Stand up","kind":"public"})"},
      {shell::RoomAccessAction::Create, RoomKind::Private, std::nullopt, "POST", "/rooms",
       R"({"name":"Stand up","kind":"private"})"},
      {shell::RoomAccessAction::Create, RoomKind::Direct, std::nullopt, "POST", "/rooms",
       R"({"name":"Stand up","kind":"direct"})"},
      {shell::RoomAccessAction::Keep, RoomKind::Private, "r/1 ?", "POST", "/rooms/r%2F1%20%3F/keep",
       "{}"},
      {shell::RoomAccessAction::GuestLink, RoomKind::Private, "r1", "POST", "/rooms/r1/invites",
       R"({"kind":"guest","email":"bo@example.com","send":true})"},
      {shell::RoomAccessAction::InviteMember, RoomKind::Private, "r1", "POST", "/rooms/r1/invites",
       R"({"kind":"member","email":"bo@example.com","send":true})"},
      {shell::RoomAccessAction::Revoke, RoomKind::Private, "r1", "DELETE",
       "/rooms/r1/invites/h%2F..%2Fx", "{}"},
      {shell::RoomAccessAction::RemoveMember, RoomKind::Private, "r1", "DELETE",
       "/rooms/r1/members/h%2F..%2Fx", "{}"},
      {shell::RoomAccessAction::Close, RoomKind::Private, "r/1 ?", "DELETE", "/rooms/r%2F1%20%3F",
       "{}"},
      {shell::RoomAccessAction::Keep, RoomKind::Private, std::nullopt, "", "", ""},
  };
  for (const Case& c : cases) {
    const RoomAccessRequest request{.action = c.action,
                                    .target = "h/../x",
                                    .name = "Stand up",
                                    .email = "bo@example.com",
                                    .room_id = c.room,
                                    .kind = c.kind};
    const auto sent = action_request(request);
    SCOPED_TRACE(static_cast<int>(c.action));
    // A row without a method ends here, since the checks below dereference a request that must not
    // exist.
    if (std::string(c.method).empty()) {
      EXPECT_FALSE(sent);
      continue;
    }
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, c.method);
    EXPECT_EQ(sent->path, c.path);
    ASSERT_TRUE(sent->body);
    // The body is compared as compact text, so key order counts: "name" comes before "kind", which
    // a JSON type that sorts its keys would turn round.
    EXPECT_EQ(sent->body->dump(), c.body);
  }
}

// Only the url is required, and it must be a string. A missing or wrongly typed hash or emailed
// falls back to its default, so hash 7 and emailed "yes" give the same invitation as an answer
// with the url alone. The typed address is copied into the result for InviteMember but not for
// GuestLink, although both calls pass it.
TEST(RoomAccessRequests, InvitationAnswers) {
  struct Case {
    const char* answer;
    shell::RoomAccessAction action;
    std::optional<shell::CreatedInvitation> expected;  // none: "Missing invitation link"
  };
  const std::vector<Case> cases = {
      {R"({"url":"u","hash":"h","emailed":true})", shell::RoomAccessAction::InviteMember,
       shell::CreatedInvitation{
           .url = "u", .hash = "h", .email = "bo@example.com", .emailed = true}},
      {R"({"url":"u","hash":"h","emailed":true})", shell::RoomAccessAction::GuestLink,
       shell::CreatedInvitation{.url = "u", .hash = "h", .emailed = true}},
      {R"({"url":"u"})", shell::RoomAccessAction::GuestLink, shell::CreatedInvitation{.url = "u"}},
      {R"({"url":"u","hash":7,"emailed":"yes"})", shell::RoomAccessAction::GuestLink,
       shell::CreatedInvitation{.url = "u"}},
      {R"({"hash":"h"})", shell::RoomAccessAction::GuestLink, std::nullopt},
      {R"({"url":5})", shell::RoomAccessAction::InviteMember, std::nullopt},
      {R"(["u"])", shell::RoomAccessAction::InviteMember, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = read_invitation_answer(Json::parse(c.answer), c.action, "bo@example.com");
    if (c.expected) {
      ASSERT_TRUE(read) << c.answer;
      EXPECT_EQ(*read, *c.expected) << c.answer;
    } else {
      // An answer that is an array takes the same path as one with a missing or numeric url: an
      // error value with the window's text, not an exception.
      ASSERT_FALSE(read) << c.answer;
      EXPECT_EQ(read.error(), kMissingInvitationLinkText);
    }
  }
}

// The first argument is the expiry and the second the current time, both in seconds since the
// epoch. Kolkata is 5:30 ahead of UTC, so 5400 seconds, 01:30 UTC, reads 07:00, and "Today"
// because both times are equal.
TEST(RoomAccessTexts, ExpiryLineOfANegativeTimeCountsFromTheEpoch) {
  home::testing::ScopedTimeZone zone(home::testing::kKolkata);
  EXPECT_EQ(room_expiry_text(90 * 60, 90 * 60),
            "Available until Today at 07:00 if unused. Active calls stay open.");
  // With -5 taken as 0 the time is 05:30 on Jan 1; taken as it stands it would be 05:29:55 and
  // read 05:29. The current time is 30 days later, so the text names the date instead of "Today".
  EXPECT_EQ(room_expiry_text(-5, 86400 * 30),
            "Available until Jan 1 at 05:30 if unused. Active calls stay open.");
}

}  // namespace
}  // namespace orvix_desktop::rooms
