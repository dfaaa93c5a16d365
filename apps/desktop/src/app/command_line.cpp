/*
 * Sorts the program's arguments into flags, links and options with a value, in one pass from left
 * to right. The first argument that fits none of these, or an option lacking its value, ends the
 * parse with an error.
 */
#include "apps/desktop/src/app/command_line.h"

#include <algorithm>
#include <cctype>

namespace orvix_desktop::app {

bool is_link_argument(std::string_view arg) {
  auto starts_with = [arg](std::string_view scheme) {
    // Strictly longer than the scheme: "orvix:" alone is no link, "orvix:a" is. Only the argument
    // is lowered, so the schemes passed in must be lower case.
    return arg.size() > scheme.size() &&
           std::ranges::equal(arg.substr(0, scheme.size()), scheme, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  return starts_with("orvix:") || starts_with("yantcall:") || starts_with("https://") ||
         starts_with("http://");
}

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
    if (is_link_argument(arg)) {
      line.links.emplace_back(arg);
      continue;
    }
    std::optional<std::string>* slot = nullptr;
    if (arg == "--server") slot = &line.server;
    if (arg == "--reserve") slot = &line.reserve;
    if (arg == "--web") slot = &line.web;
    if (arg == "--name") slot = &line.name;
    if (arg == "--room") slot = &line.room;
    if (slot == nullptr) return std::unexpected(UsageError{"unknown argument " + std::string(arg)});
    if (i + 1 == args.size()) {
      return std::unexpected(UsageError{std::string(arg) + " needs a value"});
    }
    *slot = std::string(args[++i]);
  }
  return line;
}

}  // namespace orvix_desktop::app
