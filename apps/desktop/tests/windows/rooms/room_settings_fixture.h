// A home window on the fake window system with the room-settings dialog reachable: opening it
// from the room page, reading its view, answering its file picker and driving its pointer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/rooms/room_settings.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "core/store/store.h"

namespace orvix_desktop::rooms::testing {

class RoomSettingsFixture : public home::testing::HomeFixture {
 protected:
  RoomSettingsFixture();
  ~RoomSettingsFixture() override;

  // The signed-in account `principal` with `store`, the home window on `room`'s page.
  void open_with(orvix_core::store::Store store, const std::string& room,
                 const std::string& principal = "p1");
  // The dialog, when the home window holds one.
  std::optional<kit::Entity<rooms::RoomSettings>> dialog();
  const rooms::RoomSettings& view() { return app.read(*dialog()); }
  std::vector<std::string> dialog_texts() { return texts("room-settings-scroll"); }
  void type_name(const std::string& name);
  // Pointer actions at the centre of the element with `id`, offset by `by`.
  kit::Point centre_of(const kit::ElementId& id);
  void pointer(kit::MouseEvent::Kind kind, kit::Point at);
  void wheel_over(const kit::ElementId& id, float delta_y);

  // The next answer of the picker: a path, or nothing (cancelled).
  std::optional<std::filesystem::path> picked;
  int picker_asked = 0;
  std::filesystem::path dir;
};

}  // namespace orvix_desktop::rooms::testing
