/*
 * Checks a path and then passes it to the desktop, through xdg-open or a D-Bus call to the file
 * manager. Both public actions check before they hand anything over, so start_xdg_open gets a path
 * that passed or the parent folder of one that did. The D-Bus answer arrives later through the Qt
 * event loop, and an error there falls back to opening the folder.
 */
#include "apps/desktop/src/services/system_opener/system_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "apps/desktop/src/services/logging/logger.h"

namespace orvix_desktop::system_opener {
namespace {

namespace fs = std::filesystem;

// Entries are lower case and keep their dot, because they are compared with a lower-cased fs::path
// extension: "/a/Talk.MP4" is looked up as ".mp4".
constexpr std::array<std::string_view, 11> kRecordingExtensions = {
    ".m4a", ".mp4", ".webm", ".ogg", ".opus", ".oga", ".wav", ".mkv", ".mp3", ".flac", ".aac"};

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void start_xdg_open(std::string_view path) {
  // Success means only that xdg-open started, not that it opened the path.
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{to_qstring(path)})) {
    logging::logger(logging::Target::SystemOpener)
        ->warn("open {:?}: {}", path, "xdg-open could not be started");
  }
}

}  // namespace

bool is_openable_recording(std::string_view path) {
  const fs::path p{std::string(path)};
  if (!p.is_absolute()) return false;
  std::string extension = p.extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII names can be.
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::ranges::find(kRecordingExtensions, extension) == kRecordingExtensions.end()) {
    return false;
  }
  // The error_code overload turns a failed lookup, such as a folder that may not be read, into
  // false instead of an exception.
  std::error_code error;
  return fs::is_regular_file(p, error) && !error;
}

bool is_openable_folder(std::string_view path) {
  const fs::path p{std::string(path)};
  std::error_code error;
  return p.is_absolute() && fs::is_directory(p, error) && !error;
}

void open_with_system(std::string_view path) {
  if (!is_openable_recording(path) && !is_openable_folder(path)) {
    logging::logger(logging::Target::SystemOpener)
        ->warn("open {:?}: {}", path, "not a recording or a folder");
    return;
  }
  start_xdg_open(path);
}

void reveal_in_folder(std::string_view path) {
  if (!is_openable_recording(path)) {
    logging::logger(logging::Target::SystemOpener)->warn("show {:?}: {}", path, "not a recording");
    return;
  }
  const std::string folder = fs::path(std::string(path)).parent_path().string();
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs and a startup id; the id is left empty but must be sent for the
  // signature to match.
  call << QStringList{QUrl::fromLocalFile(to_qstring(path)).toString(QUrl::FullyEncoded)}
       << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    start_xdg_open(folder);
    return;
  }
  // The call does not block. The watcher has no parent and deletes itself when finished, and the
  // lambda copies the folder because this function has returned by then.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* done) {
                     if (done->isError()) start_xdg_open(folder);
                     done->deleteLater();
                   });
}

}  // namespace orvix_desktop::system_opener
