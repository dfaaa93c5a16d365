// The room-settings dialog's saves against the development server: the owner's new name and
// icon reach the service and come back into the cached room, a name-only save keeps the icon,
// a removal clears it, a refusal shows the service's sentence and a refused session closes the
// dialog and expires the session.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>
#include <nlohmann/json.hpp>

#include "apps/desktop/src/ui/png_data_url.h"
#include "apps/desktop/src/windows/rooms/room_settings.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/windows/rooms/room_settings_fixture.h"
#include "core/store/service_records_json.h"

namespace orvix_desktop::rooms {
namespace {

using nlohmann::json;
using orvix_core::store::Store;

using Account = desktop_test::DevAccount;

class RoomSettingsOnDevserver : public desktop_test::DevserverSuite<testing::RoomSettingsFixture> {
 protected:
  static std::string api(const std::string& path) { return devserver_->service() + "/api" + path; }

  static orvix_core::store::SavedRoom make_room(const Account& owner, const std::string& name) {
    const auto made = devserver_->request(
        api("/rooms"), "POST", json{{"name", name}, {"kind", "private"}}.dump(), owner.token);
    EXPECT_TRUE(made && made->first == 200);
    return *orvix_core::store::deserialize_service_room(
        orvix_core::http::Json::parse(made->second));
  }

  static json room_on_service(const Account& owner, const std::string& room_id) {
    const auto got = devserver_->request(api("/rooms/" + room_id), "GET", {}, owner.token);
    EXPECT_TRUE(got && got->first == 200);
    return json::parse(got->second).at("room");
  }

  // The home window of `account` on `room`, with the session of that account.
  void open_as(const Account& account, const orvix_core::store::SavedRoom& room) {
    update_shell([&](shell::Shell& s) {
      s.session.server = devserver_->service();
      s.session.token = account.token;
    });
    Store store;
    store.rooms = {room};
    open_with(store, room.id, account.id);
  }

  void save_and_wait() {
    press("save-room-settings");
    EXPECT_TRUE(!dialog() || view().saving);
    ASSERT_TRUE(pump_until([&] { return !dialog() || !view().saving; }));
  }

  std::filesystem::path blue_png() {
    QImage image(300, 200, QImage::Format_RGBA8888);
    image.fill(QColor(40, 120, 200));
    const auto path = dir / "blue.png";
    EXPECT_TRUE(QImageWriter(QString::fromStdString(path.string()), "png").write(image));
    return path;
  }
};

TEST_F(RoomSettingsOnDevserver, TheOwnersNameAndIconReachTheServiceAndComeBack) {
  const Account owner = signed_up("owner@example.com");
  const auto room = make_room(owner, "Standup");
  open_as(owner, room);

  press("room-settings");
  picked = blue_png();
  press("choose-icon");
  ASSERT_TRUE(view().new_icon);
  type_name("Team standup");
  save_and_wait();
  EXPECT_FALSE(dialog()) << "closed after the save";
  json on_service = room_on_service(owner, room.id);
  EXPECT_EQ(on_service.at("name"), "Team standup");
  const std::string icon = on_service.at("icon");
  const auto picture = ui::png_data_url(icon);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), QSize(128, 128));
  const QColor middle = picture->pixelColor(64, 64);
  EXPECT_EQ(middle.red(), 40);
  EXPECT_EQ(middle.green(), 120);
  EXPECT_EQ(middle.blue(), 200);
  ASSERT_EQ(shell().store.rooms.size(), 1u);
  EXPECT_EQ(shell().store.rooms[0].name, "Team standup");
  EXPECT_EQ(shell().store.rooms[0].icon, icon);

  // A new name alone leaves the icon where it is.
  press("room-settings");
  type_name("Standup");
  save_and_wait();
  on_service = room_on_service(owner, room.id);
  EXPECT_EQ(on_service.at("name"), "Standup");
  EXPECT_EQ(on_service.at("icon"), icon);

  // Removing it clears it on the service and here.
  press("room-settings");
  press("remove-icon");
  save_and_wait();
  EXPECT_TRUE(room_on_service(owner, room.id).at("icon").is_null());
  EXPECT_FALSE(shell().store.rooms[0].icon);
}

TEST_F(RoomSettingsOnDevserver, RefusalsShowOrEndTheSession) {
  const Account owner = signed_up("first@example.com");
  const Account other = signed_up("second@example.com");
  // A room cached as the user's own that the service says belongs to someone else.
  auto room = make_room(other, "Theirs");
  room.owner = owner.id;
  open_as(owner, room);
  press("room-settings");
  type_name("Mine now");
  save_and_wait();
  ASSERT_TRUE(dialog());
  EXPECT_EQ(view().notice, "You don't have access to this room.");
  const auto shown = dialog_texts();
  EXPECT_NE(std::ranges::find(shown, view().notice), shown.end());
  EXPECT_FALSE(app.read(view().name_input).disabled) << "the field takes edits again";
  EXPECT_EQ(room_on_service(other, room.id).at("name"), "Theirs");

  // A token the service no longer knows: the dialog closes and the session ends.
  press("cancel-room-settings");
  update_shell([](shell::Shell& s) { s.session.token = "gone"; });
  press("room-settings");
  save_and_wait();
  EXPECT_FALSE(dialog());
  EXPECT_FALSE(shell().session.token);
}

}  // namespace
}  // namespace orvix_desktop::rooms
