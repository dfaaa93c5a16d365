// The room-settings dialog: the user renames a room and, when they own it, chooses, positions
// and zooms an image in a round crop and saves it as the room's icon, or removes the icon. It is
// not a window: the home window holds at most one and shows it over its page
// (home::show_room_settings); the dialog asks it to close by emitting `CloseRequested`.
//
// Main thread; every field changes inside an update of the view. Loading an image and the save
// request run as tasks (room_icon_tasks.h) that hold the view weakly and come back through
// `store_loaded_room_icon` and `room_settings_saved`; a view gone by then drops their result.
#pragma once

#include <QImage>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "apps/desktop/src/windows/rooms/icon_image.h"
#include "apps/desktop/src/windows/rooms/room_icon_tasks.h"
#include "apps/desktop/src/windows/rooms/save_error.h"
#include "core/store/saved_room.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/app/view.h"

namespace orvix_desktop::rooms {

// Asks the host to close the dialog.
struct CloseRequested {};

inline constexpr std::size_t kRoomNameMaxChars = 64;
inline constexpr const char* kCouldNotOpenImageText = "Could not open image. ";

struct RoomSettings {
  orvix_core::store::SavedRoom room;  // as cached when the dialog opened
  shell::Session session;             // the account the dialog acts for
  kit::Entity<text_input::TextInput> name_input;
  kit::Subscription name_subscription;
  std::string notice;  // shown in red under the form; empty: none
  std::optional<std::string> existing_icon;
  std::optional<QImage> existing_icon_image;
  std::optional<rooms::IconImage> new_icon;
  bool icon_changed = false;
  float zoom = 1;
  kit::Point pan_offset;
  bool dragging = false;
  kit::Point drag_start;
  kit::Point drag_start_offset;
  bool zoom_dragging = false;
  // The zoom slider's bounds at its last layout, written by the layout and read by presses.
  std::shared_ptr<kit::Rect> slider_bounds = std::make_shared<kit::Rect>();
  bool is_owner = false;
  bool saving = false;
  bool opening = false;

  kit::Element render(kit::Window& window, kit::Context<RoomSettings>& cx);
};

// A new dialog for `room`, its name field focused in `window`; the caller subscribes to its
// CloseRequested and shows it.
[[nodiscard]] kit::Entity<RoomSettings> new_room_settings(kit::App& app, kit::Window& window,
                                                          orvix_core::store::SavedRoom room,
                                                          shell::Session session, bool is_owner);

// Stores `image` (or nothing) as the new icon; the previous one is dropped. No notify.
void replace_icon_image(RoomSettings& view, std::optional<rooms::IconImage> image);
// The Shell's account is the one the dialog opened with (same token, or none on both sides).
[[nodiscard]] bool same_account_as_opened(const RoomSettings& view, kit::App& app);
// Keeps the pan inside the image's overhang past the crop square.
void clamp_icon_offset(RoomSettings& view);
void set_icon_zoom(RoomSettings& view, float zoom, kit::Context<RoomSettings>& cx);

// Save (the button and Enter): a local rename for someone else's room, the request for one's
// own; nothing while busy, after an account change or with a blank name.
void save_room_settings(RoomSettings& view, kit::Context<RoomSettings>& cx);
// The loading of a chosen image into the dialog (choose_room_icon); a dialog gone meanwhile
// stops it.
[[nodiscard]] rooms::IconLoad icon_load_into(kit::WeakEntity<RoomSettings> view);
// Results of the tasks.
void room_icon_opening(RoomSettings& view, kit::Context<RoomSettings>& cx);
void store_loaded_room_icon(RoomSettings& view, std::expected<rooms::IconImage, std::string> loaded,
                            kit::Context<RoomSettings>& cx);
void room_settings_saved(RoomSettings& view,
                         std::expected<orvix_core::store::SavedRoom, SaveError> outcome,
                         std::optional<std::string> notice, kit::Context<RoomSettings>& cx);

// Pointer moves and releases anywhere over the window, which keep a drag of the crop or of the
// slider going outside them: the host puts these on the element that covers its window.
kit::Element&& track_room_settings_pointer(kit::Element&& cover,
                                           kit::WeakEntity<RoomSettings> view);

}  // namespace orvix_desktop::rooms
