/*
 * Takes a sign-in from the emailed code to a switched account. Checking a code yields a token and
 * a principal; the token is written to the keyring first, and the Shell switches only if the
 * sign-in is still pending and its waiter alive. Because each wait lets other work run, these
 * conditions are tested again after the keyring answers. A sign-in that fails or is cancelled
 * after the code was accepted has its new token revoked, and the keyring is given back the session
 * in use if the write may have landed.
 */
#include "apps/desktop/src/state/account/sign_in_requests.h"

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/credentials/keyring_queue.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/account/sign_in_answers.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "core/store/room_cache.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::account {
namespace {

using orvix_core::http::Json;

kit::Task<void> revoke(kit::App& app, std::string server, std::string token) {
  auto request =
      shell::service_request_for_server(server, std::move(token), "/auth/logout", Json::object(),
                                        "POST", network::service_origins(app));
  request.expects_body = false;
  auto revocation = service_call(app, std::move(request));
  (void)co_await revocation;
}

// Counts a code check as running for as long as its frame lives.
struct CheckRunning {
  // The object shares ownership of the counter, so the decrement at the end of the frame has a
  // valid target even if the account services are gone by then.
  explicit CheckRunning(std::shared_ptr<int> count) : count(std::move(count)) { ++*this->count; }
  CheckRunning(const CheckRunning&) = delete;
  ~CheckRunning() { --*count; }
  std::shared_ptr<int> count;
};

// The Shell steps of a completed sign-in, once the token is stored.
void switch_account(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                    orvix_core::store::Principal principal, std::string token) {
  // Ends the pending sign-in and carries its room over. The optional is dereferenced unchecked, so
  // the caller must have seen sign_in_request set within the same update.
  shell.join_after_sign_in = std::exchange(shell.sign_in_request, std::nullopt)->target;
  orvix_core::store::set_rooms_principal(shell.store, principal.id);
  shell::save_store(shell);
  shell.session.token = std::move(token);
  shell.session.name = principal.name;
  // Read before principal is moved into the Shell, after which its name could no longer be relied
  // on.
  const bool nameless = principal.name.empty();
  shell.principal = std::move(principal);
  shell.notice_text.clear();
  refresh_account(shell, cx);
  shell.needs_name = nameless;
  if (!nameless) {
    // An account with a name joins the waiting room, or gets the main window if there is none. For
    // a nameless account join_after_sign_in is left set, so the room is not lost while the name is
    // asked for.
    if (auto room = std::exchange(shell.join_after_sign_in, std::nullopt)) {
      shell::join_room_from_link(shell, cx, *room);
    } else {
      shell::ensure_main_window(shell, cx);
    }
  } else {
    defer_name_prompt_after_sign_in(cx.app());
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
  auto request =
      shell::service_request_for_server(server, std::nullopt, "/auth/request", std::move(body),
                                        "POST", network::service_origins(app));
  auto sent = service_call(app, std::move(request));
  auto answer = co_await sent;
  if (!answer) {
    co_return std::unexpected(sentences::logged_failure_sentence("sign-in code", answer.error()));
  }
  co_return read_code_answer(*answer);
}

// Checks the code, then hands the new account to complete_sign_in. On success the caller gets an
// empty value; the token itself is not returned. The arguments are taken by value because they are
// needed after suspensions.
kit::Task<std::expected<void, std::string>> verify_sign_in_code(
    kit::App& app, std::string server, std::string request_id, std::string code,
    std::optional<std::string> current_token, std::weak_ptr<const CodeCheck> waiter) {
  // Lives until the task returns, so the check also counts as running during the keyring write and
  // the revocation.
  const CheckRunning running(account_services(app).code_checks);
  Json body = Json::object();
  body["id"] = std::move(request_id);
  body["code"] = std::move(code);
  body["app"] = true;
  auto request =
      shell::service_request_for_server(server, std::move(current_token), "/auth/verify",
                                        std::move(body), "POST", network::service_origins(app));
  auto sent = service_call(app, std::move(request));
  auto answer = co_await sent;
  if (!answer) {
    co_return std::unexpected(sentences::logged_failure_sentence("code check", answer.error()));
  }
  auto verified = read_verify_answer(*answer);
  if (!verified) co_return std::unexpected(std::move(verified.error()));
  // Kept as a copy of its own, since the token is needed again for the revocation if the
  // completion fails.
  const std::string token = verified->token;
  auto completion = complete_sign_in(app, std::move(verified->principal), token, waiter);
  auto completed = co_await completion;
  if (!completed) {
    // The service drops the session this program did not take over.
    auto revocation = revoke(app, std::move(server), token);
    co_await revocation;
    co_return std::unexpected(std::move(completed.error()));
  }
  co_return std::expected<void, std::string>();
}

// Stores the token, then switches the Shell, in that order, so a session is not taken into use
// when the keyring reported that it did not store it. There are three ends: nothing written,
// switched, or written but unwanted, where the old token is put back.
kit::Task<std::expected<void, std::string>> complete_sign_in(
    kit::App& app, orvix_core::store::Principal principal, std::string token,
    std::weak_ptr<const CodeCheck> waiter) {
  const auto shell = shell::global_shell(app);
  // Asked by the keyring queue too, which may outlive this task: it holds nothing of its frame.
  const auto wanted = [&app, shell, waiter] {
    return app.read(shell).sign_in_request && !waiter.expired();
  };
  // Tested before the write, so a sign-in cancelled by now leaves the keyring untouched and needs
  // no restoring.
  if (!wanted()) co_return std::unexpected(std::string(kSignInCancelledText));
  const std::string server = app.read(shell).session.server;
  auto write = store_session_token_to_its_end(
      app, server, token,
      [waiter] {
        // The waiter is held weakly and locked for the call alone: if it is gone, or has set no
        // keyring_waiting, nothing is told.
        if (auto check = waiter.lock(); check && check->keyring_waiting) check->keyring_waiting();
      },
      wanted);
  // Noted before the wait as the mark to compare with. If it is 5 here and 6 after the switch,
  // another token change was made meanwhile, and the new token is written once more.
  const std::uint64_t written_as = account_services(app).session_token_changes;
  const credentials::KeyringEnd end = co_await write;
  using End = credentials::KeyringEnd::Kind;
  // Nothing landed: the keyring holds what it held.
  if (end.kind == End::Failed || end.kind == End::Refused) {
    co_return std::unexpected(kKeyringText + end.message);
  }

  // Stays false when the update below returns early, which sends a token that was stored but is no
  // longer wanted to the restoring steps at the end.
  bool switched = false;
  if (end.kind == End::Done) {
    app.update(shell, [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      // The sign-in may have been cancelled while the keyring was busy.
      if (!s.sign_in_request || waiter.expired()) return;
      // The token is passed as a copy because it may have to be stored again below.
      switch_account(s, cx, std::move(principal), token);
      switched = true;
    });
  }
  if (switched) {
    // A change queued after the write (the old session forgotten, a cancelled sign-in put
    // back) has replaced it by now: the keyring keeps the session in use.
    if (account_services(app).session_token_changes != written_as) {
      auto again = store_session_token(app, server, token);
      (void)co_await again;
    }
    co_return std::expected<void, std::string>();
  }
  // The token is stored, or may land yet: put back the session in use (or none), to land after
  // it, so that the keyring holds what it held before.
  const bool failed = end.kind == End::Unknown && wanted();
  // Reads the session's token now rather than at the start, as it may have changed during the
  // wait. The failed flag above was settled before this wait, so a cancellation during the restore
  // does not change the text returned.
  auto restore = store_session_token(app, server, app.read(shell).session.token);
  (void)co_await restore;
  // An unknown keyring end with the sign-in still wanted is told as a keyring failure; a write
  // that was done but came too late, or an unknown end after a cancellation, is told as cancelled.
  if (failed) co_return std::unexpected(kKeyringText + end.message);
  co_return std::unexpected(std::string(kSignInCancelledText));
}

// The result says whether the error was a refusal, not whether the session ended: a 401 for an
// outdated token also returns true, though apply_refusal then changes nothing.
bool on_session_rejected(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                         const orvix_core::http::ServiceError& error,
                         const std::optional<std::string>& token_used) {
  if (!is_refused_token(error)) return false;
  apply_refusal(shell, cx, token_used);
  return true;
}

// The same rule for callers that have a bare status instead of a ServiceError.
bool on_session_rejected(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::uint16_t status,
                         const std::optional<std::string>& token_used) {
  if (status != 401) return false;
  apply_refusal(shell, cx, token_used);
  return true;
}

}  // namespace orvix_desktop::account
