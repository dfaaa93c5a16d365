// Room icons in room lists: the list names each picture by its digest; the program fetches a
// picture once, keeps what it holds, and the rooms reach the Store with their pictures.

#include "apps/desktop/src/state/account/room_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"

namespace orvix_desktop::testing {
namespace {

// A PNG data text and its digest as the service computes it.
constexpr std::string_view kIcon = "data:image/png;base64,iVBORw0KGgoAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// Belongs to kIcon: changing the picture text means changing this too, because the digest function
// and the service's list are both compared with it.
constexpr std::string_view kIconDigest = "68f07a46f8499abe25d54dcea5f1cca3";

TEST(RoomIcons, ServedPathsNameTheirDigestAndNothingElseDoes) {
  EXPECT_EQ(account::picture_digest(kIcon), kIconDigest);
  EXPECT_EQ(account::served_icon_digest("/api/rooms/r_1/icon?v=68f07a46f8499abe25d54dcea5f1cca3"),
            kIconDigest);
  // Near misses that must not be taken for served pictures: the picture text itself, a path
  // without a room id, a short upper-case digest, a full address on another host, and a good
  // digest with one character too many. Accepting a prefix of the digest would let the last one
  // through.
  for (std::string_view other : {std::string_view(kIcon), std::string_view(""),
                                 std::string_view("/api/rooms//icon?v=68f07a46f8499abe25d54dcea5f1cca3"),
                                 std::string_view("/api/rooms/r_1/icon?v=68F07A46"),
                                 std::string_view("https://example.org/api/rooms/r_1/icon?v=1"),
                                 std::string_view("/api/rooms/r_1/icon?v=68f07a46f8499abe25d54dcea5f1cca3x")}) {
    EXPECT_FALSE(account::served_icon_digest(other)) << other;
  }
}

class RoomIconsOnDevserver : public desktop_test::DevserverSuite<AccountFixture> {};

TEST_F(RoomIconsOnDevserver, ARoomListReachesTheStoreWithItsPictures) {
  const auto owner = signed_up("icons@example.com", "Ann");
  const auto room = ask("/api/rooms", {{"name", "Team"}, {"kind", "private"}}, owner.token);
  ASSERT_TRUE(room.contains("id"));
  const auto id = room["id"].get<std::string>();
  // The picture is uploaded in full as data text; the service is what turns it into a path with a
  // digest in the list.
  const auto saved = devserver_->request(devserver_->service() + "/api/rooms/" + id, "PATCH",
                                         nlohmann::json{{"icon", kIcon}}.dump(), owner.token);
  ASSERT_TRUE(saved && saved->first == 200) << (saved ? saved->second : "no answer");
  // The list is checked directly before the program starts. It proves that the list carries just
  // the path, so the full picture found in the Store later must have come from a fetch of its own.
  const auto listed = devserver_->request(devserver_->service() + "/api/rooms", "GET", {},
                                          owner.token);
  ASSERT_TRUE(listed && listed->first == 200);
  EXPECT_EQ(nlohmann::json::parse(listed->second)[0]["icon"],
            "/api/rooms/" + id + "/icon?v=" + std::string(kIconDigest))
      << "the list names the picture instead of carrying it";

  // Stored before set-up under the target derived from the same service address, so keyring and
  // session agree on the token from the start.
  keyring->put_bytes(credentials::session_credential_target(devserver_->service()), owner.token);
  set_up_account(
      shell::Session{.server = devserver_->service(), .name = "Ann", .token = owner.token});
  const auto has_picture = [&] {
    // Compares with the whole picture text, so a room that has arrived with just its icon path
    // does not end the wait. The room may well be in the list before its picture is.
    const auto& rooms = shell().store.rooms;
    return std::ranges::any_of(rooms, [&](const auto& r) { return r.id == id && r.icon == kIcon; });
  };
  ASSERT_TRUE(pump_until(has_picture)) << "the room's picture did not reach the Store";
}

}  // namespace
}  // namespace orvix_desktop::testing
