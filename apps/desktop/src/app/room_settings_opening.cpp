/*
 * Looks the room up in the Shell's store, builds the dialog's view and hands it to the home window
 * in a panel that also carries the close subscription.
 */
#include "apps/desktop/src/app/room_settings_opening.h"

#include <algorithm>

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/windows/rooms/room_settings.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::app {

void open_room_settings(home::Home& home, std::string_view room_id, kit::Window& window,
                        kit::Context<home::Home>& cx) {
  kit::App& app = cx.app();
  const shell::Shell& shell = app.read(shell::global_shell(app));
  const auto& rooms = shell.store.rooms;
  const auto room = std::ranges::find(rooms, room_id, &orvix_core::store::SavedRoom::id);
  if (room == rooms.end()) return;
  // Without a signed-in principal this is false, so the dialog opens as for a non-owner.
  const bool is_owner = shell.principal && shell.principal->id == room->owner;
  auto view = rooms::new_room_settings(app, window, *room, shell.session, is_owner);
  home::RoomSettingsPanel panel{std::string(room_id), kit::make_view(view), {}, {}};
  // The cover holds a weak handle, as the panel's view already refers to the dialog.
  panel.cover = [dialog = view.downgrade()](kit::Element& backdrop) {
    rooms::track_room_settings_pointer(std::move(backdrop), dialog);
  };
  // Kept in the panel so that the subscription lasts as long as the panel does.
  panel.subscriptions.push_back(cx.template subscribe<rooms::CloseRequested>(
      view, [](home::Home& h, const rooms::CloseRequested&, kit::Context<home::Home>& cx) {
        home::close_room_settings(h, cx);
      }));
  home::show_room_settings(home, std::move(panel), cx);
}

}  // namespace orvix_desktop::app
