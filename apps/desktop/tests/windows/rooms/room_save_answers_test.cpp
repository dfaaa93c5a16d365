// How a room-settings save reads the service's answers: the room itself, an acknowledgement
// that sends for the room, and what an older service that keeps no icons leads to.
#include <gtest/gtest.h>

#include "apps/desktop/src/windows/rooms/room_icon_tasks.h"

namespace orvix_desktop::rooms {
namespace {

using orvix_core::http::Json;
using orvix_core::http::RequestError;
using orvix_core::http::ServiceResult;

Json room_json(bool with_icon) {
  Json room = {{"id", "r"}, {"name", "Standup"}, {"kind", "private"}, {"owner", "p1"}};
  // The icon is null and not a picture: the presence of the key alone tells that the service keeps
  // icons.
  if (with_icon) room["icon"] = nullptr;
  return room;
}

TEST(RoomSaveAnswers, TheBodyNamesTheIconOnlyWhenItChanges) {
  // Without the key the service leaves the icon as it is, while an explicit null clears it, so the
  // two must not be mixed up.
  EXPECT_EQ(room_update_body("A", {IconChangeKind::Keep, {}}).dump(), R"({"name":"A"})");
  EXPECT_EQ(room_update_body("A", {IconChangeKind::Remove, {}}).dump(),
            R"({"name":"A","icon":null})");
  EXPECT_EQ(room_update_body("A", {IconChangeKind::Set, "data:image/png;base64,AA=="}).dump(),
            R"({"name":"A","icon":"data:image/png;base64,AA=="})");
}

TEST(RoomSaveAnswers, TheUpdatesAnswer) {
  const auto room = read_update_answer(ServiceResult(room_json(true)));
  ASSERT_TRUE(room && room->room);
  EXPECT_EQ(room->room->name, "Standup");
  EXPECT_FALSE(room->notice);
  // An empty result means the answer holds no room yet and the caller has to fetch it.
  EXPECT_FALSE(read_update_answer(ServiceResult(Json{{"ok", true}}))) << "the room is read back";
  // Only the boolean true counts as an acknowledgement. False, the string "true" and an array each
  // give a finished result that holds an error in place of a room.
  for (const Json& other : {Json{{"ok", false}}, Json{{"ok", "true"}}, Json::array()}) {
    const auto read = read_update_answer(ServiceResult(other));
    ASSERT_TRUE(read) << other.dump();
    EXPECT_FALSE(read->room) << other.dump();
  }
  const auto refused = read_update_answer(
      ServiceResult(std::unexpected(RequestError{401, "Your session has expired."})));
  ASSERT_TRUE(refused && !refused->room);
  // The status is passed through unchanged, so the caller can tell an expired session from other
  // failures.
  EXPECT_EQ(refused->room.error().status, 401);
}

TEST(RoomSaveAnswers, TheRoomReadBackAfterAnAcknowledgement) {
  const IconChange set{IconChangeKind::Set, "data:image/png;base64,AA=="};
  const IconChange removed{IconChangeKind::Remove, {}};
  struct Case {
    const char* what;
    Json answer;
    IconChange change;
    bool room;
    bool notice;
  };
  // The notice needs two things at once: an icon was set, and the room read back has no icon key.
  // A null icon passes without one, and so does a removal, since nothing the user chose was lost.
  const std::vector<Case> cases = {
      {"icons kept (null)", Json{{"room", room_json(true)}}, set, true, false},
      {"no icons kept", Json{{"room", room_json(false)}}, set, true, true},
      {"removal, no icons kept", Json{{"room", room_json(false)}}, removed, true, false},
      {"no room", Json{{"people", Json::array()}}, set, false, false},
  };
  for (const Case& c : cases) {
    // An answer without a room yields neither room nor notice, even though an icon was being set.
    const SaveOutcome outcome = read_room_after_update(ServiceResult(c.answer), c.change);
    EXPECT_EQ(outcome.room.has_value(), c.room) << c.what;
    EXPECT_EQ(outcome.notice.has_value(), c.notice) << c.what;
    if (c.notice) {
      EXPECT_EQ(*outcome.notice, kIconsNotKeptText);
    }
  }
}

}  // namespace
}  // namespace orvix_desktop::rooms
