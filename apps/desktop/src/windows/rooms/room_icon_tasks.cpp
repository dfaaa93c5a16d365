/*
 * Saves a room's name and icon, and lets the user choose an image for it. A save sends a PATCH
 * and, if the answer only confirms it, a GET of the same path to learn the saved room; either way
 * the callback receives one outcome. Choosing goes through a picker held as an app global, and the
 * chosen file is read in the background, with IconLoad told before and after.
 */
#include "apps/desktop/src/windows/rooms/room_icon_tasks.h"

#include <QFileDialog>
#include <QObject>

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/windows/rooms/icon_loading.h"
#include "core/store/service_records_json.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"

namespace orvix_desktop::rooms {
namespace {

using orvix_core::http::Json;
using orvix_core::http::ServiceResult;
using orvix_core::store::SavedRoom;
using rooms::SaveError;

// Gives the picker a type of its own, by which the app's global is set and found.
struct GlobalIconPicker {
  IconPicker picker;
};

SaveError save_error(const orvix_core::http::ServiceError& error) {
  SaveError failure{error.text()};
  if (const auto* refused = error.as<orvix_core::http::RequestError>()) {
    failure.status = refused->status;
  }
  return failure;
}

std::expected<SavedRoom, SaveError> read_room(const Json& value) {
  auto room = orvix_core::store::deserialize_service_room(value);
  if (!room) return std::unexpected(SaveError{room.error().text()});
  return std::move(*room);
}

account::ServiceCall send(kit::App& app, const shell::Session& session, const std::string& path,
                          std::optional<Json> body, std::string_view method) {
  return account::service_call(
      app, shell::service_request_for_server(session.server, session.token, path, std::move(body),
                                             method, network::service_origins(app)));
}

// The Qt file dialog, not modal: its answer comes through its finished signal.
void qt_icon_picker(kit::App&, std::function<void(std::optional<std::filesystem::path>)> answer) {
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Choose image"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  // The dialog has no parent, so it frees itself when it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The signal also fires on cancel, so the answer comes in both cases. With the dialog as
  // context, the connection ends with it.
  QObject::connect(dialog, &QFileDialog::finished, dialog,
                   [dialog, answer = std::move(answer)](int result) {
                     const QStringList files = dialog->selectedFiles();
                     // The result is checked as well as the list, because a cancelled dialog can
                     // still report a selection.
                     if (result != QDialog::Accepted || files.isEmpty()) {
                       answer(std::nullopt);
                       return;
                     }
                     answer(std::filesystem::path(files.front().toStdString()));
                   });
  dialog->open();
}

kit::Task<void> load_chosen_icon_task(kit::App& app, IconLoad load, std::filesystem::path path) {
  // When this returns false the file is not read and `loaded` is not called.
  if (!load.opening(app)) co_return;
  // The closure is made apart from the co_await: g++ 12 mishandles init-captures there.
  std::function<std::expected<IconImage, std::string>()> read = [path] {
    return load_room_icon(path);
  };
  auto loading = kit::background(app.executor(), read);
  auto loaded = co_await loading;
  load.loaded(app, std::move(loaded));
}

}  // namespace

// The icon has three forms: absent leaves it out of the update, null removes it, a data URL sets
// it. Removing the icon of "Lab" sends {"name": "Lab", "icon": null}.
Json room_update_body(const std::string& name, const IconChange& change) {
  Json body = Json::object();
  body["name"] = name;
  if (change.kind == IconChangeKind::Remove) body["icon"] = nullptr;
  if (change.kind == IconChangeKind::Set) body["icon"] = change.data_url;
  return body;
}

// An empty return means that the update was accepted without its room, and tells the caller to
// read it again. A failure or a returned room is already the final outcome.
std::optional<SaveOutcome> read_update_answer(const ServiceResult& answer) {
  if (!answer) return SaveOutcome{std::unexpected(save_error(answer.error())), std::nullopt};
  // The member is looked for before it is indexed, and only a literal true matches; other answers
  // go to read_room.
  if (answer->is_object() && answer->contains("ok") && (*answer)["ok"] == Json(true)) {
    return std::nullopt;
  }
  return SaveOutcome{read_room(*answer), std::nullopt};
}

SaveOutcome read_room_after_update(const ServiceResult& answer, const IconChange& change) {
  if (!answer) return SaveOutcome{std::unexpected(save_error(answer.error())), std::nullopt};
  // Unlike the PATCH answer, the room is expected under "room" here; when it is absent, null goes
  // to read_room in its place.
  const Json room =
      answer->is_object() && answer->contains("room") ? (*answer)["room"] : Json(nullptr);
  SaveOutcome outcome{read_room(room), std::nullopt};
  // A service that keeps no icons has rooms without the member, even a null one.
  if (outcome.room && change.kind == IconChangeKind::Set &&
      !(room.is_object() && room.contains("icon"))) {
    outcome.notice = kIconsNotKeptText;
  }
  return outcome;
}

kit::Task<void> save_room_icon_task(kit::App& app, shell::Session session, std::string room_id,
                                    std::string name, IconChange change, SaveDone done) {
  // Named exchanges and answers, never a co_await inside a larger expression: g++ 12 mishandles
  // temporaries that live across a suspension.
  const std::string path = "/rooms/" + orvix_core::http::encode_path_segment(room_id);
  // Session, path and name are the task's own copies, so they stay valid across both suspensions.
  auto update = send(app, session, path, room_update_body(name, change), "PATCH");
  const auto updated = co_await update;
  std::optional<SaveOutcome> outcome = read_update_answer(updated);
  if (!outcome) {
    auto reread = send(app, session, path, std::nullopt, "GET");
    const auto reread_answer = co_await reread;
    outcome = read_room_after_update(reread_answer, change);
  }
  // Reached after a failure as well as a success, so `done` hears of each save that runs to its
  // end.
  done(app, std::move(*outcome));
}

// Replaces a picker set earlier. One installed before the first choice keeps the Qt dialog from
// being installed.
void install_icon_picker(kit::App& app, IconPicker picker) {
  app.set_global(GlobalIconPicker{std::move(picker)});
}

void choose_room_icon(kit::App& app, IconLoad load) {
  if (!app.has_global<GlobalIconPicker>()) install_icon_picker(app, qt_icon_picker);
  // Copied out of the global, so a picker that installs another while it runs does not destroy
  // itself.
  const IconPicker picker = app.global<GlobalIconPicker>().picker;
  picker(app, [&app, load = std::move(load)](std::optional<std::filesystem::path> path) {
    // After a cancel the load is dropped without being told.
    if (!path) return;
    // Detached because nothing here keeps the task; `app` is held by reference and must outlive
    // both the dialog and the load.
    app.spawn(load_chosen_icon_task(app, load, std::move(*path))).detach();
  });
}

}  // namespace orvix_desktop::rooms
