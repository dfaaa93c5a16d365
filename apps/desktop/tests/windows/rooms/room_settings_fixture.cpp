/*
 * Drives the room-settings dialog inside a home window, with the icon picker replaced by one that
 * answers from the fixture. A test seeds the shell through `open_with`, which also selects the
 * room's page, then reaches the dialog through the home view and acts on it by typing, pointing or
 * scrolling. Input ends with `settle`, so its effects can be read at once.
 */
#include "apps/desktop/tests/windows/rooms/room_settings_fixture.h"

#include <unistd.h>

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/windows/rooms/room_icon_tasks.h"
#include "platform/kit/testing/fake_window_system.h"

namespace orvix_desktop::rooms::testing {

RoomSettingsFixture::RoomSettingsFixture() {
  // Answers at once with the value `picked` has at that moment, so set it before pressing the
  // button.
  install_icon_picker(app, [this](kit::App&, auto answer) {
    ++picker_asked;
    answer(picked);
  });
  // The process id keeps test processes running side by side out of each other's files.
  dir = std::filesystem::temp_directory_path() /
        ("orvix-room-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
}

RoomSettingsFixture::~RoomSettingsFixture() {
  (void)pump_until([this] { return network::app_http(app).requests_in_flight() == 0; });
  std::filesystem::remove_all(dir);
}

void RoomSettingsFixture::open_with(orvix_core::store::Store store, const std::string& room,
                                    const std::string& principal) {
  // Set before the store is moved into the shell, so the cached rooms belong to the same
  // principal.
  store.rooms_principal = principal;
  update_shell([&](shell::Shell& s) {
    s.principal = orvix_core::store::Principal{.id = principal, .name = "Me Myself"};
    s.store = std::move(store);
  });
  open();
  update_home([&](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, room, home::PageKind::Room, std::nullopt, cx);
  });
}

std::optional<kit::Entity<rooms::RoomSettings>> RoomSettingsFixture::dialog() {
  const home::Home& h = home();
  if (!h.room_settings) return std::nullopt;
  return h.room_settings->view.entity.downcast<rooms::RoomSettings>();
}

void RoomSettingsFixture::type_name(const std::string& name) {
  app.update(view().name_input,
             [&](text_input::TextInput& input, kit::Context<text_input::TextInput>& cx) {
               input.set_text(name, cx);
               // Sent by hand so that the dialog hears of the new text.
               cx.emit(text_input::TextInputEvent::Changed);
             });
  settle();
}

kit::Point RoomSettingsFixture::centre_of(const kit::ElementId& id) {
  const kit::Element* element = tree().find(id);
  // A point outside the window, so pointing at a missing element hits nothing.
  if (element == nullptr) return {-1, -1};
  return element->bounds().center();
}

void RoomSettingsFixture::pointer(kit::MouseEvent::Kind kind, kit::Point at) {
  for (auto* host : windows.hosts()) {
    if (&host->delegate == app.window(window->id())) host->mouse(kind, at);
  }
  settle();
}

void RoomSettingsFixture::wheel_over(const kit::ElementId& id, float delta_y) {
  const kit::Point at = centre_of(id);
  for (auto* host : windows.hosts()) {
    if (&host->delegate == app.window(window->id())) host->wheel(at, {0, delta_y});
  }
  settle();
}

}  // namespace orvix_desktop::rooms::testing
