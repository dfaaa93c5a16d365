// The command line of orvix-desktop:
//   usage: orvix-desktop [--server URL] [--reserve URL] [--web URL] [--name NAME]
//                        [--room ROOM] [--camera] [--regular]
// Options are matched whole and case-sensitively; a value option takes the next
// argument whatever it is (also one starting with "-", or an empty one), a later
// occurrence replaces an earlier one. A word in the program's own link schemes ("orvix:" or
// "yantcall:", any letter case), or a web address ("http://", "https://", any letter case: a
// room's web link), is a link to open, as the desktop file passes it; the deep-link reader
// decides whether it is one of the program's. Anything else is a usage error.
//
// Pure functions; main thread at start-up.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_desktop::app {

inline constexpr std::string_view kUsageLine =
    "usage: orvix-desktop [--server URL] [--reserve URL] [--web URL] [--name NAME] "
    "[--room ROOM] [--camera] [--regular]";

struct CommandLine {
  std::optional<std::string> server;
  std::optional<std::string> reserve;
  std::optional<std::string> web;
  std::optional<std::string> name;
  std::optional<std::string> room;
  bool camera = false;
  bool regular = false;
  // Links to open, in order; checked by the deep-link reader, not here.
  std::vector<std::string> links;

  bool operator==(const CommandLine&) const = default;
};

// True for an argument in one of the program's link schemes, or a web address.
[[nodiscard]] bool is_link_argument(std::string_view arg);

struct UsageError {
  // What was wrong, for tests and logs; the user sees the usage line.
  std::string detail;
};

// Reads the arguments after the program name.
[[nodiscard]] std::expected<CommandLine, UsageError> parse_command_line(
    std::span<const std::string_view> args);

}  // namespace orvix_desktop::app
