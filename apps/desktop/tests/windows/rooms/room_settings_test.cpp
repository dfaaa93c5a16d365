// The room-settings dialog over the home window (fake window system): what it shows for the
// owner and for someone else, choosing, positioning and zooming an image, removing the icon,
// the local rename, closing, and the results that come back after an account change.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <fstream>

#include "apps/desktop/src/windows/home/home_windows.h"
#include "apps/desktop/src/windows/rooms/icon_crop.h"
#include "apps/desktop/src/windows/rooms/icon_data_url.h"
#include "apps/desktop/src/windows/rooms/room_settings.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/windows/rooms/room_settings_fixture.h"

namespace orvix_desktop::rooms {
namespace {

using home::testing::saved_room;
using orvix_core::store::Store;
using rooms::RoomSettings;
using Kind = kit::MouseEvent::Kind;

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

class RoomSettingsDialog : public testing::RoomSettingsFixture {
 protected:
  // A PNG of `w` x `h` in the test folder.
  std::filesystem::path png_file(const std::string& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor(40, 120, 200));
    const auto path = dir / name;
    EXPECT_TRUE(QImageWriter(QString::fromStdString(path.string()), "png").write(image));
    return path;
  }
  void choose(std::optional<std::filesystem::path> path) {
    picked = std::move(path);
    press("choose-icon");
  }
};

TEST_F(RoomSettingsDialog, TheOwnerChoosesPositionsAndZoomsAnImage) {
  Store store;
  store.rooms = {saved_room("r", "Standup")};
  open_with(store, "r");
  press("room-settings");
  ASSERT_TRUE(dialog());
  auto texts = dialog_texts();
  for (const char* text : {"Room settings", "Room name", "Room icon", "Choose image",
                           "PNG, JPG or WebP \u00B7 up to 10 MB", "Cancel", "Save changes"}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
  EXPECT_FALSE(tree().find("remove-icon"));

  choose(png_file("wide.png", 400, 200));
  EXPECT_EQ(picker_asked, 1);
  ASSERT_TRUE(view().new_icon);
  EXPECT_EQ(view().new_icon->width, 400u);
  EXPECT_TRUE(view().icon_changed);
  EXPECT_FALSE(view().opening);
  texts = dialog_texts();
  for (const char* text : {"Drag to position", "Zoom", "100%", "Change image", "Remove"}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
  EXPECT_FALSE(contains(texts, "Room icon"));
  {
    // Painted: the middle of the crop shows the image as it is, a point of the image outside
    // the round crop is shaded to half.
    const kit::Rect box = tree().find("icon-crop")->bounds();
    const QImage frame = app.window(window->id())->render_to_image();
    const QColor inside =
        frame.pixelColor(static_cast<int>(box.left() + 108), static_cast<int>(box.top() + 108));
    const QColor outside =
        frame.pixelColor(static_cast<int>(box.left() + 18), static_cast<int>(box.top() + 30));
    EXPECT_NEAR(inside.red(), 40, 3);
    EXPECT_NEAR(inside.blue(), 200, 3);
    EXPECT_NEAR(outside.red(), 20, 3);
    EXPECT_NEAR(outside.blue(), 100, 3);
  }

  // The wheel over the crop zooms; a drag pans, also past the crop, within the overhang.
  wheel_over("icon-crop", 200);
  EXPECT_FLOAT_EQ(view().zoom, 2);
  EXPECT_TRUE(contains(dialog_texts(), "200%"));
  const kit::Point start = centre_of("icon-crop");
  pointer(Kind::Down, start);
  pointer(Kind::Move, start + kit::Point{50, 0});
  EXPECT_EQ(view().pan_offset, (kit::Point{50, 0}));
  pointer(Kind::Move, start + kit::Point{2000, 0});  // far outside the dialog
  EXPECT_EQ(view().pan_offset, (kit::Point{276, 0}));
  pointer(Kind::Up, start + kit::Point{2000, 0});
  EXPECT_FALSE(view().dragging);
  // The slider's left edge: zoom 1 pulls the pan back into the smaller overhang at once.
  const kit::Rect slider = tree().find("icon-zoom")->bounds();
  pointer(Kind::Down, {slider.left(), slider.center().y});
  pointer(Kind::Up, {slider.left(), slider.center().y});
  EXPECT_FLOAT_EQ(view().zoom, 1);
  EXPECT_EQ(view().pan_offset, (kit::Point{92, 0}));

  // A file that cannot be used leaves the image, zoom and pan as they were.
  const kit::Point pan = view().pan_offset;
  const float zoom = view().zoom;
  choose(png_file("notes.txt", 10, 10));
  EXPECT_EQ(view().notice, "Could not open image. Choose a PNG, JPG or WebP image.");
  EXPECT_TRUE(contains(dialog_texts(), view().notice));
  EXPECT_EQ(view().new_icon->width, 400u);
  EXPECT_EQ(view().pan_offset, pan);
  EXPECT_EQ(view().zoom, zoom);
  // A cancelled picker changes nothing, not even the notice.
  choose(std::nullopt);
  EXPECT_EQ(view().notice, "Could not open image. Choose a PNG, JPG or WebP image.");
  EXPECT_FALSE(view().opening);
}

TEST_F(RoomSettingsDialog, RemovingTheIconAndChoosingAgain) {
  std::vector<std::uint8_t> pixels(128 * 128 * 4, 200);
  Store store;
  store.rooms = {saved_room("r", "Standup")};
  store.rooms[0].icon = *icon_data_url(pixels);
  open_with(store, "r");
  press("room-settings");
  ASSERT_TRUE(view().existing_icon_image);
  EXPECT_TRUE(contains(dialog_texts(), "Change image"));
  press("remove-icon");
  EXPECT_FALSE(view().existing_icon);
  EXPECT_FALSE(view().existing_icon_image);
  EXPECT_TRUE(view().icon_changed);
  EXPECT_TRUE(contains(dialog_texts(), "Choose image"));
  EXPECT_FALSE(tree().find("remove-icon"));
}

TEST_F(RoomSettingsDialog, SomeoneElsesRoomIsRenamedOnThisComputerOnly) {
  Store store;
  store.rooms = {saved_room("r", "Standup")};
  store.rooms[0].owner = "p2";
  store.bookmarks["p1"] = {{"r", "Standup"}};
  open_with(store, "r");
  press("room-settings");
  const auto texts = dialog_texts();
  EXPECT_TRUE(contains(texts, "This name is only for you on this computer."));
  EXPECT_TRUE(contains(texts, "Only the owner can change the room\u2019s icon."));
  EXPECT_FALSE(tree().find("choose-icon"));

  // A blank name: Save is dimmed and does nothing.
  type_name("   ");
  EXPECT_EQ(tree().find("save-room-settings")->style().opacity, 0.4f);
  press("save-room-settings");
  EXPECT_TRUE(dialog());

  // Trimmed, then cut to its first 64 characters (the two-byte "é" counts once).
  const std::string long_name =
      "Daily stand-up \u00E9quipe, the one everybody comes to on Mondays, at nine";
  type_name("  " + long_name + "!!!  ");
  press("save-room-settings");
  EXPECT_FALSE(dialog()) << "closed after the local rename";
  const std::string saved = shell().store.bookmarks.at("p1").at("r");
  EXPECT_EQ(saved, long_name.substr(0, 65));
  EXPECT_EQ(shell().store.rooms[0].name, saved);
}

TEST_F(RoomSettingsDialog, CancelEscapeAndAnAccountChange) {
  Store store;
  store.rooms = {saved_room("r", "Standup")};
  open_with(store, "r");
  press("room-settings");
  press("cancel-room-settings");
  EXPECT_FALSE(dialog());

  press("room-settings");
  app.update(*dialog(), [](RoomSettings& v, kit::Context<RoomSettings>& cx) {
    v.saving = true;
    cx.notify();
  });
  settle();
  const auto escape = [&] {
    app.update(view().name_input,
               [](text_input::TextInput&, kit::Context<text_input::TextInput>& cx) {
                 cx.emit(text_input::TextInputEvent::Cancel);
               });
    settle();
  };
  escape();
  press("cancel-room-settings");
  EXPECT_TRUE(dialog()) << "neither Escape nor Cancel close it while saving";
  EXPECT_TRUE(contains(dialog_texts(), "Saving\u2026"));

  // The answer arrives after the account changed: the dialog closes and nothing is applied.
  update_shell([](shell::Shell& s) { s.session.token = "another"; });
  app.update(*dialog(), [](RoomSettings& v, kit::Context<RoomSettings>& cx) {
    auto room = v.room;
    room.name = "Renamed";
    rooms::room_settings_saved(v, room, std::nullopt, cx);
  });
  settle();
  EXPECT_FALSE(dialog());
  EXPECT_EQ(shell().store.rooms[0].name, "Standup");

  press("room-settings");
  escape();
  EXPECT_FALSE(dialog()) << "Escape closes it otherwise";
}

TEST_F(RoomSettingsDialog, AKeptRoomOpensWithItsSettings) {
  Store store;
  store.rooms = {saved_room("r", "Standup"), saved_room("kept", "Kept")};
  open_with(store, "r");
  home::open_kept_room_in_home(app, "kept");
  settle();
  EXPECT_EQ(home().selection, home::room_page("kept"));
  ASSERT_TRUE(dialog());
  EXPECT_EQ(view().room.id, "kept");
  // A room that is not cached opens no dialog.
  press("cancel-room-settings");
  home::open_kept_room_in_home(app, "unknown");
  settle();
  EXPECT_FALSE(dialog());
}

}  // namespace
}  // namespace orvix_desktop::rooms
