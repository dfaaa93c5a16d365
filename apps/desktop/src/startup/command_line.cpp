/*
 * Parses the arguments from left to right into a CommandLine and stops at the first mistake. The
 * two flags stand alone, while the other options take the next argument as their value. The
 * program's own name must not be among `args`, or it would be reported as unknown.
 */
#include "apps/desktop/src/startup/command_line.h"

namespace orvix_desktop::startup {

std::expected<CommandLine, UsageError> parse_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--camera") {
      line.camera = true;
      continue;
    }
    if (arg == "--regular") {
      line.regular = true;
      continue;
    }
    // Points at the field to fill, so that the checks below serve all five options.
    std::optional<std::string>* slot = nullptr;
    if (arg == "--server") slot = &line.server;
    if (arg == "--reserve") slot = &line.reserve;
    if (arg == "--web") slot = &line.web;
    if (arg == "--name") slot = &line.name;
    if (arg == "--room") slot = &line.room;
    if (slot == nullptr) return std::unexpected(UsageError{"unknown argument " + std::string(arg)});
    // The next argument is taken as it is, even if it looks like an option: "--name --camera" sets
    // the name to "--camera". A repeated option keeps its last value.
    if (i + 1 == args.size()) {
      return std::unexpected(UsageError{std::string(arg) + " needs a value"});
    }
    *slot = std::string(args[++i]);
  }
  return line;
}

}  // namespace orvix_desktop::startup
