// From the command line to the launch session and the service origins of this run.
//
// Without `--server`, or with `--reserve`, failover is on: the server and the reserve
// origin (given, or built in) must be two distinct bare HTTPS origins. `--server` alone
// runs without failover and keeps the server text exactly as given, except that a
// plain http:// server is accepted only on this computer (localhost, 127.0.0.0/8, ::1),
// because the sign-in token would otherwise travel in clear.
//
// Pure functions; main thread at start-up.
#pragma once

#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/app/command_line.h"
#include "core/http/origins.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_desktop::app {

inline constexpr std::string_view kPlainHttpError =
    "Plain http:// is only allowed for a server on this computer (localhost, 127.0.0.1 or "
    "::1); use https:// so that the sign-in is not sent in clear.";

struct LaunchPlan {
  // The session without its token, which start-up reads from the credential store.
  shell::Session session;
  // The two origins when failover is on.
  std::optional<orvix_core::http::FailoverPair> failover;
};

struct OriginError {
  // The sentence written to standard error before the usage line.
  std::string message;
};

// The built-in origins, replaceable by tests.
struct BuiltInOrigins {
  std::string_view primary = orvix_core::http::kDefaultPrimaryOrigin;
  std::string_view reserve = orvix_core::http::kDefaultReserveOrigin;
};

[[nodiscard]] std::expected<LaunchPlan, OriginError> plan_launch(const CommandLine& line,
                                                                 std::string_view default_name,
                                                                 BuiltInOrigins origins = {});

// USER when set and UTF-8 (an empty value counts), else USERNAME the same way, else
// "desktop". Arguments are the variables' values, null when unset.
[[nodiscard]] std::string default_user_name(const char* user, const char* username);

}  // namespace orvix_desktop::app
