/*
 * Turns the parsed command line into a session and, when a reserve origin applies, a checked pair
 * of origins. The session is filled first, then the origins are checked, so a bad origin gives an
 * error and no plan.
 */
#include "apps/desktop/src/app/launch_plan.h"

#include "platform/linux/credentials/utf8.h"

#include <algorithm>
#include <cctype>

namespace orvix_desktop::app {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // The size test comes first because std::equal reads as many characters of the text as the
  // prefix has.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for a negative char, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::expected<LaunchPlan, OriginError> plan_launch(const CommandLine& line,
                                                   std::string_view default_name,
                                                   BuiltInOrigins origins) {
  LaunchPlan plan;
  shell::Session& session = plan.session;
  session.server = line.server.value_or(std::string(origins.primary));
  // With only a server given, the web address follows it rather than the built-in primary.
  session.web = line.web ? *line.web : line.server.value_or(std::string(origins.primary));
  session.name = line.name.value_or(std::string(default_name));
  session.room = line.room;
  session.name_from_command_line = line.name.has_value();
  session.camera = line.camera;
  session.regular = line.regular;

  std::optional<std::string> reserve = line.reserve;
  // The built-in reserve pairs only with the built-in primary: a given server without a reserve
  // leaves this empty.
  if (!reserve && !line.server) reserve = std::string(origins.reserve);

  if (!reserve) {
    // One server, used as given; only a plain-HTTP server must be on this computer.
    if (starts_with_ignoring_case(session.server, "http://") &&
        !orvix_core::http::is_allowed_service_url(session.server)) {
      return std::unexpected(OriginError{std::string(kPlainHttpError)});
    }
    return plan;
  }
  auto pair = orvix_core::http::check_failover_origins(session.server, *reserve);
  if (!pair) return std::unexpected(OriginError{pair.error()});
  plan.failover = std::move(*pair);
  return plan;
}

std::string default_user_name(const char* user, const char* username) {
  using orvix_linux::credentials::is_valid_utf8;
  // Null is ruled out first, since a std::string cannot be made from it.
  if (user != nullptr && is_valid_utf8(user)) return user;
  if (username != nullptr && is_valid_utf8(username)) return username;
  return "desktop";
}

}  // namespace orvix_desktop::app
