// The e-mail code exchange: asking the service to send a code, checking the typed code, and
// switching the program to the account it signs in.
//
// The two requests run as main-thread kit tasks of the sign-in window; only the HTTP exchanges
// run on the "orvix-http" runtime. `complete_sign_in` writes the token to the keyring on a
// background thread before any Shell state changes, so a failed write leaves the old session
// whole. Errors are the texts the sign-in window shows; the token is never in them.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "apps/desktop/src/shell/shell.h"
#include "core/http/service_error.h"
#include "core/store/service_records.h"
#include "platform/kit/context.h"
#include "platform/kit/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::account {

inline constexpr const char* kSignInCancelledText = "Sign-in cancelled";
inline constexpr const char* kKeychainText = "Cannot save session in Keychain: ";

// POST /auth/request {"email", "app": true}, without a bearer token: the sign-in request id.
kit::Task<std::expected<std::string, std::string>> request_sign_in_code(kit::App& app,
                                                                        std::string server,
                                                                        std::string email);

// POST /auth/verify {"id", "code", "app": true} with the current token when there is one; on
// an account it completes the sign-in, and revokes the new token when the program could not
// take it over.
kit::Task<std::expected<void, std::string>> verify_sign_in_code(
    kit::App& app, std::string server, std::string request_id, std::string code,
    std::optional<std::string> current_token);

// Stores `token` and makes `principal` the signed-in account, while a sign-in is pending.
kit::Task<std::expected<void, std::string>> complete_sign_in(kit::App& app,
                                                             orvix_core::store::Principal principal,
                                                             std::string token);

// For room actions of other windows: a refused token (401) expires the session when it is the
// current one and asks for a sign-in; true whenever the error was a refusal.
bool on_session_rejected(Shell& shell, kit::Context<Shell>& cx,
                         const orvix_core::http::ServiceError& error,
                         const std::optional<std::string>& token_used);
// The same for an answer known only by its HTTP status.
bool on_session_rejected(Shell& shell, kit::Context<Shell>& cx, std::uint16_t status,
                         const std::optional<std::string>& token_used);

}  // namespace orvix_desktop::account
