// The Shell's sign-in state: asking for a sign-in, forgetting a session the service refused,
// signing out, and the token check and refusal rule every account answer goes through.
//
// Every step taking a Shell runs inside an update of the Shell entity on the main thread and
// notifies. Request tasks carry a copy of the session and the token they were sent with; an
// answer is used only while that token is still the session's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/shell/shell.h"
#include "core/http/service_error.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::account {

inline constexpr const char* kSessionExpiredText = "Your session expired. Sign in to continue.";

// Makes a sign-in pending (a given room replaces the pending one) and has the sign-in window
// opened or brought forward. Without a room it does nothing while a quick call is being
// created; with one it abandons that quick call.
void request_sign_in(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                     std::optional<std::string> room);
// The "Sign in" buttons.
void on_sign_in_click(shell::Shell& shell, kit::Context<shell::Shell>& cx);

// Forgets the session when `refused_token` is the current token (or, with no token given, when
// there is none): the stored token, the account and the cached rooms go, and the expiry notice
// is set. True when it did; the caller then asks for a sign-in.
bool expire_session(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                    const std::optional<std::string>& refused_token);

// A call's join was refused with `refused_token`: when that expired the session, a sign-in is
// asked for with the call's room, to join once signed in; otherwise the room is dropped.
void expire_session_for_call(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                             const std::string& room,
                             const std::optional<std::string>& refused_token);

// Opens the display-name window of an account without a name after the current update (a
// failure is logged).
void defer_name_prompt_after_sign_in(kit::App& app);

// Signs out at once and tells the service afterwards, without waiting for its answer.
void sign_out(shell::Shell& shell, kit::Context<shell::Shell>& cx);

// Whether an answer to a request sent with `sent_token` is still wanted.
[[nodiscard]] bool token_is_current(const shell::Shell& shell,
                                    const std::optional<std::string>& sent_token);

// A refused token: status 401.
[[nodiscard]] bool is_refused_token(const orvix_core::http::ServiceError& error);
// The refusal rule: expires the session for `sent_token` and, when that happened, asks for a
// sign-in without a room.
void apply_refusal(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                   const std::optional<std::string>& sent_token);
// A failed request of the account sent with `sent_token`: a refused token takes the refusal
// rule; any other failure is logged and becomes the notice, saying `what` failed.
void apply_request_failure(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                           const std::optional<std::string>& sent_token, std::string_view what,
                           const orvix_core::http::ServiceError& error);

}  // namespace orvix_desktop::account
