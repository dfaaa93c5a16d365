// The platform side of the recordings folder: the folder prompt and showing the folder.
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kit {
class App;
}

namespace orvix_desktop::settings {

// Qt's folder dialog (folders only, one choice, "Record here"), without blocking: `answer` runs
// later on the main thread with the chosen folder, or with none when the dialog was cancelled
// or gave no folder.
void pick_folder_with_dialog(kit::App& app, std::function<void(std::optional<std::string>)> answer);

// Creates the folder with its missing parents (a failure is ignored) and opens it in the file
// manager (argument vector only; a failure is logged).
void open_folder_in_file_manager(const std::string& folder);

}  // namespace orvix_desktop::settings
