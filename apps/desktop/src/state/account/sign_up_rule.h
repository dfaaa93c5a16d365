// What the service in use says about who may sign up, for the sign-in window's footer.
//
// The service answers GET /auth/sign-up with its rule: {"sign_up": "invited"}, "addresses",
// "anyone", or "domains" with {"domains": [...]}. The footer says what that rule means for the
// person at the window; a service that does not answer, or answers otherwise, gets no footer
// (the program claims nothing it does not know).
#pragma once

#include <string>

#include "core/http/service_error.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::account {

// At most this many domains are named; more read "… and others".
inline constexpr std::size_t kNamedDomains = 3;

// The footer for the service's answer: "Orvix is invite-only for now." (invitations),
// "Only addresses this service lists can sign in." (addresses), "Only addresses at a.example
// or b.example can sign in." (domains), nothing for anyone or for an answer it cannot read.
[[nodiscard]] std::string sign_up_footer_text(const orvix_core::http::Json& answer);

// Asks the service at `server` (no token); the footer text, empty on any failure.
kit::Task<std::string> fetch_sign_up_footer(kit::App& app, std::string server);

}  // namespace orvix_desktop::account
