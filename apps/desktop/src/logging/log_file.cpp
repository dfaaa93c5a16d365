#include "apps/desktop/src/logging/log_file.h"

#include "platform/linux/credentials/utf8.h"

#include <system_error>

namespace orvix_desktop::logging {

std::optional<std::filesystem::path> log_folder(const char* xdg_state_home, const char* home) {
  std::filesystem::path state;
  if (xdg_state_home != nullptr && std::filesystem::path(xdg_state_home).is_absolute()) {
    state = xdg_state_home;
  } else if (home != nullptr && std::filesystem::path(home).is_absolute()) {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return state / "Orvix" / "Logs";
}

std::expected<std::filesystem::path, std::string> rotate_log_files(
    const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create the log folder: " + error.message());
  if (!std::filesystem::is_directory(folder, error)) {
    return std::unexpected(std::string("the log folder is not a folder"));
  }
  const auto current = folder / kLogFileName;
  // There may be no log yet; whatever fails here, the new log starts fresh anyway.
  std::filesystem::rename(current, folder / kPreviousLogFileName, error);
  return current;
}

bool colours_enabled(const char* no_color) {
  // Only a value that is text turns them off: an empty or garbled one leaves them on.
  return no_color == nullptr || *no_color == '\0' ||
         !orvix_linux::credentials::is_valid_utf8(no_color);
}

}  // namespace orvix_desktop::logging
