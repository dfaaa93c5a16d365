// Where the log goes when the program runs without a terminal: "orvix.log" in
// $XDG_STATE_HOME/Orvix/Logs (by default ~/.local/state/Orvix/Logs), with the previous
// run's file kept as "orvix.previous.log". Every failure on this road is answered by
// the caller with the console, never by stopping the program.
//
// Plain functions; called once by the logging set-up on the main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_desktop::logging {

inline constexpr std::string_view kLogFileName = "orvix.log";
inline constexpr std::string_view kPreviousLogFileName = "orvix.previous.log";

// The log folder from the values of XDG_STATE_HOME and HOME (null when unset). A
// relative or empty XDG_STATE_HOME is ignored, as the XDG rules say. Nothing when no
// absolute folder can be named.
[[nodiscard]] std::optional<std::filesystem::path> log_folder(const char* xdg_state_home,
                                                              const char* home);

// Creates `folder` with its missing parents (mode 0700, and the log folder is made 0700),
// moves an existing "orvix.log" over "orvix.previous.log" (a failed move is ignored; the kept
// file is made 0600) and creates the new, empty "orvix.log" with mode 0600. Gives its path,
// which the caller then opens truncated; an error when the folder or file cannot be made.
[[nodiscard]] std::expected<std::filesystem::path, std::string> rotate_log_files(
    const std::filesystem::path& folder);

// Colours are on unless NO_COLOR is set to a non-empty UTF-8 value.
[[nodiscard]] bool colours_enabled(const char* no_color);

}  // namespace orvix_desktop::logging
