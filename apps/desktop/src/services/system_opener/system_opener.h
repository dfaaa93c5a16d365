// Hands recordings to the desktop: opens a file or a folder with its default application and
// shows a file selected in the file manager.
//
// Paths go to other programs only as single arguments of an argument vector (xdg-open) or as a
// file URI in a D-Bus call, never through a shell. Only what a recording row offers is handed
// over: an absolute path to an existing audio or video file, or to an existing folder, so that
// an edited store cannot make the desktop run a script or a launcher. Main thread; nothing waits
// for the started program, and failures are logged only (target "orvix_desktop::home").
#pragma once

#include <string_view>

namespace orvix_desktop::system_opener {

// True when `path` is absolute and names an existing regular file with a recording's extension.
[[nodiscard]] bool is_openable_recording(std::string_view path);

// True when `path` is absolute and names an existing folder.
[[nodiscard]] bool is_openable_folder(std::string_view path);

// Opens the recording file or the voices folder with the desktop's default handler.
void open_with_system(std::string_view path);

// Shows the recording file selected in the file manager; without a file manager service on the
// session bus, opens its folder instead.
void reveal_in_folder(std::string_view path);

}  // namespace orvix_desktop::system_opener
