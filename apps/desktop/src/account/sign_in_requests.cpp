/*
 * Carries out the e-mail code sign-in, from asking for a code to switching the Shell to the new
 * account. verify_sign_in_code passes the new principal and token to complete_sign_in, which
 * writes the keyring first and changes the Shell only afterwards. shell.sign_in_request marks a
 * pending sign-in; it is checked before and after the keyring write because it can vanish while
 * the task is suspended. When completion fails, the new token is revoked at the service.
 */
#include "apps/desktop/src/account/sign_in_requests.h"

#include "apps/desktop/src/account/account_services.h"
#include "apps/desktop/src/account/account_upkeep.h"
#include "apps/desktop/src/account/onboarding_window.h"
#include "apps/desktop/src/account/service_call.h"
#include "apps/desktop/src/account/session_state.h"
#include "apps/desktop/src/account/sign_in_answers.h"
#include "apps/desktop/src/credentials/credential_targets.h"
#include "apps/desktop/src/logging/logger.h"
#include "apps/desktop/src/shell/deep_links.h"
#include "apps/desktop/src/shell/shell_windows.h"
#include "apps/desktop/src/startup/origin_in_use.h"
#include "core/store/room_cache.h"
#include "platform/kit/app.h"
#include "platform/kit/background.h"

namespace orvix_desktop::account {
namespace {

using orvix_core::http::Json;
using orvix_linux::credentials::CredentialError;

// Takes server and token by value so that they live in the coroutine's own frame across the await.
// The answer is ignored, so a failed logout changes nothing for the caller.
kit::Task<void> revoke(kit::App& app, std::string server, std::string token) {
  auto request = startup::service_request_for_server(server, std::move(token), "/auth/logout",
                                                     Json::object(), "POST");
  request.expects_body = false;
  (void)co_await service_call(app.executor(), std::move(request));
}

// The Shell steps of a completed sign-in, once the token is stored.
void switch_account(Shell& shell, kit::Context<Shell>& cx, orvix_core::store::Principal principal,
                    std::string token) {
  // Needs a pending sign_in_request, which complete_sign_in checks just before the call, since the
  // result is dereferenced unchecked. Emptying it ends the pending state, so a second completion
  // finds none and reports a cancelled sign-in.
  shell.join_after_sign_in = std::exchange(shell.sign_in_request, std::nullopt)->target;
  // Set before save_store so that the saved store already belongs to the new principal.
  orvix_core::store::set_rooms_principal(shell.store, principal.id);
  save_store(shell);
  shell.session.token = std::move(token);
  shell.session.name = principal.name;
  // Read now because principal is moved into the Shell on the next line.
  const bool nameless = principal.name.empty();
  shell.principal = std::move(principal);
  shell.notice_text.clear();
  refresh_account(shell, cx);
  shell.needs_name = nameless;
  if (!nameless) {
    // The exchange clears the target as it is used, so the same link is not joined twice. With no
    // target the main window opens instead.
    if (auto room = std::exchange(shell.join_after_sign_in, std::nullopt)) {
      join_room_from_link(shell, cx, *room);
    } else {
      ensure_main_window(shell, cx);
    }
  } else {
    // For an account without a name, join_after_sign_in stays set and neither the room nor the
    // main window is opened here.
    defer_onboarding_window(cx.app(), /*after_sign_in=*/true);
  }
  cx.notify();
}

}  // namespace

kit::Task<std::expected<std::string, std::string>> request_sign_in_code(kit::App& app,
                                                                        std::string server,
                                                                        std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["app"] = true;
  auto answer = co_await service_call(
      app.executor(), startup::service_request_for_server(server, std::nullopt, "/auth/request",
                                                          std::move(body), "POST"));
  // A failed exchange ends here with its text; only an answer that arrived goes on to be read for
  // the request id.
  if (!answer) co_return std::unexpected(answer.error().text());
  co_return read_code_answer(*answer);
}

kit::Task<std::expected<void, std::string>> verify_sign_in_code(
    kit::App& app, std::string server, std::string request_id, std::string code,
    std::optional<std::string> current_token) {
  Json body = Json::object();
  body["id"] = std::move(request_id);
  body["code"] = std::move(code);
  body["app"] = true;
  auto answer = co_await service_call(
      app.executor(), startup::service_request_for_server(server, std::move(current_token),
                                                          "/auth/verify", std::move(body), "POST"));
  if (!answer) co_return std::unexpected(answer.error().text());
  auto verified = read_verify_answer(*answer);
  if (!verified) co_return std::unexpected(std::move(verified.error()));
  // Copied rather than moved into the completion, because the revocation below needs the same
  // token if completion fails.
  const std::string token = verified->token;
  auto completed = co_await complete_sign_in(app, std::move(verified->principal), token);
  if (!completed) {
    // The service drops the session this program did not take over.
    co_await revoke(app, std::move(server), token);
    // Returns the reason the completion failed, whatever became of the revocation.
    co_return std::unexpected(std::move(completed.error()));
  }
  co_return std::expected<void, std::string>();
}

kit::Task<std::expected<void, std::string>> complete_sign_in(kit::App& app,
                                                             orvix_core::store::Principal principal,
                                                             std::string token) {
  const auto shell = global_shell(app);
  // Checked before the keyring is touched, so an already cancelled sign-in has nothing to put
  // back.
  if (!app.read(shell).sign_in_request)
    co_return std::unexpected(std::string(kSignInCancelledText));
  // Target and previous token are both read before the first suspension. The restore at the end
  // then addresses the same keyring entry and writes back the token from before this sign-in, even
  // if the Shell has changed meanwhile.
  const std::string target = credentials::session_credential_target(app.read(shell).session.server);
  const std::optional<std::string> previous = app.read(shell).session.token;
  auto store = account_services(app).credentials;
  // Starts out as a failure, so a null store takes the same exit as a failed write: the user sees
  // "Cannot save session in Keychain: no credential store".
  std::expected<void, CredentialError> written =
      std::unexpected(CredentialError{CredentialError::Kind::Unavailable, "no credential store"});
  if (store) {
    // A named awaiter: g++ 12 destroys a temporary closure inside a co_await expression twice.
    auto write = kit::background(app.executor(), [store, target, token] {
      return credentials::write_credential(*store, target, token);
    });
    written = co_await write;
  }
  if (!written) co_return std::unexpected(kKeychainText + written.error().message);

  bool switched = false;
  app.update(shell, [&](Shell& s, kit::Context<Shell>& cx) {
    // The sign-in may have been cancelled while the keyring was busy.
    if (!s.sign_in_request) return;
    switch_account(s, cx, std::move(principal), token);
    switched = true;
  });
  // Past this point the token was written but the sign-in was cancelled. The store cannot be null
  // here, because a null store already returned with the write error.
  if (switched) co_return std::expected<void, std::string>();
  // Put back what the keyring held before, so that the session in use stays stored.
  auto restore = kit::background(app.executor(), [store, target, previous] {
    return previous ? credentials::write_credential(*store, target, *previous)
                    : credentials::delete_credential(*store, target);
  });
  (void)co_await restore;
  co_return std::unexpected(std::string(kSignInCancelledText));
}

bool on_session_rejected(Shell& shell, kit::Context<Shell>& cx,
                         const orvix_core::http::ServiceError& error,
                         const std::optional<std::string>& token_used) {
  // Any other error returns false with the Shell untouched, which leaves its handling to the
  // caller.
  if (!is_refused_token(error)) return false;
  apply_refusal(shell, cx, token_used);
  return true;
}

bool on_session_rejected(Shell& shell, kit::Context<Shell>& cx, std::uint16_t status,
                         const std::optional<std::string>& token_used) {
  // For example, 401 applies the refusal and returns true, while 403 or 500 returns false.
  if (status != 401) return false;
  apply_refusal(shell, cx, token_used);
  return true;
}

}  // namespace orvix_desktop::account
