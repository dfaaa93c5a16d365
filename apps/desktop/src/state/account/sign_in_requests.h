// The e-mail code exchange: asking the service to send a code, checking the typed code, and
// switching the program to the account it signs in.
//
// The two requests run as main-thread kit tasks started by the sign-in window; only the HTTP
// exchanges run on the "orvix-http" runtime. `complete_sign_in` writes the token to the keyring
// (on the keyring queue) before any Shell state changes, so a failed write leaves the old
// session whole; a keyring slow to answer (a password prompt of its own, as when it makes its
// first keyring) is waited for. Errors are the texts the sign-in window shows; the token is never
// in them.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/src/state/shell/shell.h"
#include "core/http/service_error.h"
#include "core/store/service_records.h"
#include "platform/kit/app/context.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::account {

inline constexpr const char* kSignInCancelledText = "Sign-in cancelled";
// Followed by the keyring's sentence (credentials::kKeyringNotStoredText when it answered a write
// it kept waiting without storing the token).
inline constexpr const char* kKeyringText = "Cannot save session in keyring: ";

// POST /auth/request {"email", "app": true}, without a bearer token: the sign-in request id.
kit::Task<std::expected<std::string, std::string>> request_sign_in_code(kit::App& app,
                                                                        std::string server,
                                                                        std::string email);

// What the sign-in window holds while it waits for a code check: once it lets go (the window
// closed, another address chosen), the check still runs to its end, so that a keyring write
// or a new service session is never cut off half-way, but it takes over nothing.
struct CodeCheck {
  // Runs on the main thread each time the keyring's deadline passes while the token's write is
  // still under way (the keyring may be showing a prompt); the check goes on waiting for it.
  std::function<void()> keyring_waiting;
};

// POST /auth/verify {"id", "code", "app": true} with the current token when there is one; on
// an account it completes the sign-in, and revokes the new token when the program could not
// take it over (the sign-in was cancelled, or `waiter` let go, or the keyring refused it). Run
// it detached: it must not be dropped half-way.
kit::Task<std::expected<void, std::string>> verify_sign_in_code(
    kit::App& app, std::string server, std::string request_id, std::string code,
    std::optional<std::string> current_token, std::weak_ptr<const CodeCheck> waiter);

// Stores `token` and makes `principal` the signed-in account, while a sign-in is pending and
// `waiter` is held. A write the keyring has not answered within its deadline goes on: the keyring
// queue waits for its end for as long as the sign-in is wanted, and the completion takes over
// only when the keyring holds the token. Cancelled while the keyring wrote the token, or when the
// end of the write was not learned, it puts the keyring back to the session in use.
kit::Task<std::expected<void, std::string>> complete_sign_in(kit::App& app,
                                                             orvix_core::store::Principal principal,
                                                             std::string token,
                                                             std::weak_ptr<const CodeCheck> waiter);

// For room actions of other windows: a refused token (401) expires the session when it is the
// current one and asks for a sign-in; true whenever the error was a refusal.
bool on_session_rejected(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                         const orvix_core::http::ServiceError& error,
                         const std::optional<std::string>& token_used);
// The same for an answer known only by its HTTP status.
bool on_session_rejected(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::uint16_t status,
                         const std::optional<std::string>& token_used);

}  // namespace orvix_desktop::account
