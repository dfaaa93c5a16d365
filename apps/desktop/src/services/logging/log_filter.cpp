/*
 * Turns a filter text such as "info,net=debug" into directives and decides by them whether a
 * record may pass. parse cuts the text at commas and parse_directive reads each piece; a single
 * bad piece makes the whole text invalid. enabled then picks one directive for a target, and that
 * one alone decides. The level comparisons rely on the order of Level, from Off as the lowest to
 * Trace as the highest.
 */
#include "apps/desktop/src/services/logging/log_filter.h"

#include "platform/linux/credentials/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace orvix_desktop::logging {
namespace {

// Names must be lower case, because parse_level lowers only the text it is given. level_name reads
// the same table the other way round.
constexpr std::array<std::pair<std::string_view, Level>, 6> kLevelNames = {{
    {"off", Level::Off},
    {"error", Level::Error},
    {"warn", Level::Warn},
    {"info", Level::Info},
    {"debug", Level::Debug},
    {"trace", Level::Trace},
}};

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<Level> parse_level(std::string_view text) {
  for (const auto& [name, level] : kLevelNames) {
    // The sizes are compared first, as std::equal reads as many characters of name as text has.
    // "WARN" matches, "warning" does not.
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return level;
    }
  }
  return std::nullopt;
}

// Targets are module paths: letters, digits, "_", "-", "." and "::" separators.
bool is_valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == ':';
  });
}

std::optional<LogFilter::Directive> parse_directive(std::string_view text) {
  text = trim_blanks(text);
  if (text.empty()) return std::nullopt;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    // Level names come before targets, so "debug" alone sets the level for targets with no
    // directive of their own, while "net" alone means net=trace.
    if (auto level = parse_level(text)) return LogFilter::Directive{"", *level};
    if (is_valid_target(text)) return LogFilter::Directive{std::string(text), Level::Trace};
    return std::nullopt;
  }
  const std::string_view target = trim_blanks(text.substr(0, equals));
  const auto level = parse_level(trim_blanks(text.substr(equals + 1)));
  // "=info" is refused for its empty target, so an empty target in a directive always stands for a
  // bare level. "a=b=info" fails as well, since "b=info" is no level.
  if (!is_valid_target(target) || !level) return std::nullopt;
  return LogFilter::Directive{std::string(target), *level};
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  std::vector<Directive> directives;
  while (true) {
    const std::size_t comma = text.find(',');
    auto directive = parse_directive(text.substr(0, comma));
    // Empty pieces count as bad, so an empty text and a trailing comma, as in "info,", are both
    // refused.
    if (!directive) return std::nullopt;
    directives.push_back(std::move(*directive));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return LogFilter(std::move(directives));
}

LogFilter LogFilter::from_environment_value(const char* value) {
  if (value != nullptr && orvix_linux::credentials::is_valid_utf8(value)) {
    if (auto filter = parse(value)) return std::move(*filter);
  }
  // The result is dereferenced unchecked, so kDefaultLogFilter has to be a text that parse
  // accepts.
  return *parse(kDefaultLogFilter);
}

// The longest matching target wins, and a bare level counts only when none matches. With
// "info,net=warn,net::tls=trace", a debug record of net::tls::io passes, but an info record of
// net::http does not, as net=warn decides. Matching is by plain text prefix, so "net" covers
// "network" too.
bool LogFilter::enabled(std::string_view target, Level level) const {
  if (level == Level::Off) return false;
  const Directive* best = nullptr;
  const Directive* bare = nullptr;
  // Later directives win over earlier ones with the same target.
  for (const Directive& d : directives_) {
    if (d.target.empty()) {
      bare = &d;
    } else if (target.starts_with(d.target) &&
               (best == nullptr || d.target.size() >= best->target.size())) {
      best = &d;
    }
  }
  const Directive* judge = best != nullptr ? best : bare;
  return judge != nullptr && level <= judge->level;
}

// An upper bound over all targets: a record at this level may still be refused by the directive
// for its target. Without directives it is Off.
Level LogFilter::max_level() const {
  Level most = Level::Off;
  for (const Directive& d : directives_) most = std::max(most, d.level);
  return most;
}

std::string_view level_name(Level level) {
  for (const auto& [name, value] : kLevelNames) {
    if (value == level) return name;
  }
  return "off";
}

}  // namespace orvix_desktop::logging
