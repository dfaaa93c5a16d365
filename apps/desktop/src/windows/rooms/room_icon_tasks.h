// The two jobs behind the room-settings dialog that wait on something: loading the image the
// user picked (on a background thread) and sending the room's new name and icon to the service,
// then reading the room back. Both run as main-thread tasks that hand their result to the
// dialog's callbacks, which hold the dialog weakly and drop the result when it has gone.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/windows/rooms/icon_image.h"
#include "apps/desktop/src/windows/rooms/save_error.h"
#include "core/http/service_error.h"
#include "core/store/saved_room.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::rooms {

inline constexpr const char* kIconsNotKeptText =
    "The room name was saved. Update your Orvix server to change room icons.";

// What a save does to the icon: nothing (no "icon" member), removes it (null) or sets it.
enum class IconChangeKind : std::uint8_t { Keep, Remove, Set };
struct IconChange {
  IconChangeKind kind = IconChangeKind::Keep;
  std::string data_url;  // Set only
};

// The PATCH body: "name", then "icon" unless kept.
[[nodiscard]] orvix_core::http::Json room_update_body(const std::string& name,
                                                      const IconChange& change);

// What a save came to: the room as the service now has it, or the error; and a notice for the
// user when the name was saved but the service keeps no room icons.
struct SaveOutcome {
  std::expected<orvix_core::store::SavedRoom, rooms::SaveError> room;
  std::optional<std::string> notice;
};

// The update's answer: the room it holds (or the error), or none when the service only
// acknowledged the change ({"ok": true}) and the room has to be read back.
[[nodiscard]] std::optional<SaveOutcome> read_update_answer(
    const orvix_core::http::ServiceResult& answer);
// The room read back after an acknowledgement (GET /rooms/{id}, its member "room").
[[nodiscard]] SaveOutcome read_room_after_update(const orvix_core::http::ServiceResult& answer,
                                                 const IconChange& change);

// What becomes of a save: called on the main thread when it has come to an outcome.
using SaveDone = std::function<void(kit::App&, SaveOutcome)>;

// Sends the update and, when the service only acknowledges it ({"ok": true}), reads the room.
kit::Task<void> save_room_icon_task(kit::App& app, shell::Session session, std::string room_id,
                                    std::string name, IconChange change, SaveDone done);

// The platform's prompt for one image file ("Choose image", files only, no type filter). It
// answers later on the main thread with the chosen path, or nothing when the user cancelled.
using IconPicker = std::function<void(
    kit::App&, std::function<void(std::optional<std::filesystem::path>)> answer)>;
// Installs the picker the dialog uses (tests install their own); the Qt file dialog by default.
void install_icon_picker(kit::App& app, IconPicker picker);

// What loading a chosen image does, on the main thread: `opening` once the file is chosen
// (false: nobody waits for it any more, and it is not read), then `loaded` with the image or
// why it could not be read.
struct IconLoad {
  std::function<bool(kit::App&)> opening;
  std::function<void(kit::App&, std::expected<IconImage, std::string>)> loaded;
};

// "choose-icon": asks the picker, then loads the chosen file.
void choose_room_icon(kit::App& app, IconLoad load);

}  // namespace orvix_desktop::rooms
