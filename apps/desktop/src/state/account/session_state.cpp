/*
 * Moves the Shell between signed in, expired and signed out, and decides what a refused token
 * means. Failed answers come in through apply_request_failure or apply_refusal, which lead to
 * expire_session; only when that really ended the session does a sign-in follow. The comparison of
 * the refused token with the current one keeps a late answer for an old token from ending a newer
 * session. Window work is deferred until the running Shell update is over.
 */
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "core/store/room_cache.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::account {
namespace {

// Tells the service that the token of `copy` is no longer used. The answer is dropped.
kit::Task<void> sign_out_task(kit::App& app, shell::Session copy) {
  auto request = shell::service_request_for_server(copy.server, copy.token, "/auth/logout",
                                                   orvix_core::http::Json::object(), "POST",
                                                   network::service_origins(app));
  request.expects_body = false;
  auto revocation = service_call(app, std::move(request));
  (void)co_await revocation;
}

}  // namespace

void request_sign_in(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                     std::optional<std::string> room) {
  if (shell.creating_room) {
    if (!room) return;
    shell.creating_room = false;  // its answer will be dropped
  }
  if (!shell.sign_in_request) {
    // The count rises only for a new request. If one is already pending, a given room replaces its
    // target, and a call without a room leaves the target as it was.
    ++shell.sign_in_count;
    shell.sign_in_request = shell::SignInRequest{std::move(room)};
  } else if (room) {
    shell.sign_in_request->target = std::move(room);
  }
  shell::defer_sign_in_window(cx);
  cx.notify();
}

void on_sign_in_click(shell::Shell& shell, kit::Context<shell::Shell>& cx) {
  request_sign_in(shell, cx, std::nullopt);
}

// With current token "A", a refusal of "A" expires the session, while a refusal of "B" or of no
// token returns false. Without a current token, only a refusal of no token goes on. Since the
// token is reset here, a second refusal of "A" returns false, and two failed requests do not ask
// for two sign-ins.
bool expire_session(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                    const std::optional<std::string>& refused_token) {
  if (!shell.session.token) {
    if (refused_token) return false;
  } else if (!refused_token || *refused_token != *shell.session.token) {
    return false;
  }
  shell.creating_room = false;
  if (shell.session.token) {
    forget_stored_token(cx.app(), shell.session.server);
    shell.session.token.reset();
  }
  shell.principal.reset();
  orvix_core::store::forget_rooms(shell.store);
  shell::save_store(shell);
  shell.notice_text = kSessionExpiredText;
  cx.notify();
  return true;
}

void expire_session_for_call(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                             const std::string& room,
                             const std::optional<std::string>& refused_token) {
  if (expire_session(shell, cx, refused_token)) request_sign_in(shell, cx, room);
}

void sign_out(shell::Shell& shell, kit::Context<shell::Shell>& cx) {
  // Taken before the token is reset below, because the logout request at the end still has to
  // carry it.
  shell::Session copy = shell.session;
  shell.sign_in_request.reset();
  shell.creating_room = false;
  forget_stored_token(cx.app(), shell.session.server);
  shell.session.token.reset();
  shell.principal.reset();
  orvix_core::store::forget_rooms(shell.store);
  shell::save_store(shell);
  shell.notice_text.clear();
  shell.needs_name = false;
  // The pending sign-in and creating_room were cleared above, so this call cannot return early and
  // makes a fresh request without a room.
  request_sign_in(shell, cx, std::nullopt);
  // main_window is emptied at once, while the window itself is closed after this update, through
  // its id alone.
  if (auto home = std::exchange(shell.main_window, std::nullopt)) {
    cx.app().defer([id = home->id()](kit::App& app) { app.close_window(id); });
  }
  cx.notify();
  cx.app().spawn(sign_out_task(cx.app(), std::move(copy))).detach();
}

// Two empty tokens are equal, so an answer to a request sent without a token is wanted as long as
// nobody is signed in.
bool token_is_current(const shell::Shell& shell, const std::optional<std::string>& sent_token) {
  return shell.session.token == sent_token;
}

bool is_refused_token(const orvix_core::http::ServiceError& error) {
  // as gives null for an error of another kind, such as one without a status, and that does not
  // count as a refusal.
  const auto* refused = error.as<orvix_core::http::RequestError>();
  return refused && refused->status == 401;
}

void apply_refusal(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                   const std::optional<std::string>& sent_token) {
  if (expire_session(shell, cx, sent_token)) request_sign_in(shell, cx, std::nullopt);
}

void apply_request_failure(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                           const std::optional<std::string>& sent_token, std::string_view what,
                           const orvix_core::http::ServiceError& error) {
  if (is_refused_token(error)) {
    apply_refusal(shell, cx, sent_token);
  } else {
    shell.notice_text = sentences::logged_failure_sentence(what, error);
  }
}

void defer_name_prompt_after_sign_in(kit::App& app) {
  app.defer([](kit::App& a) {
    const auto& open = shell::shell_hooks(a).open_name_prompt_after_sign_in;
    if (!open) return;
    auto opened = open(a);
    if (!opened) {
      // A failed opening is logged, and the Shell is then notified in an update of its own, since
      // this function runs outside one.
      logging::logger(logging::Target::SignIn)->warn("open onboarding: {}", opened.error().message);
      a.update(shell::global_shell(a),
               [](shell::Shell&, kit::Context<shell::Shell>& cx) { cx.notify(); });
    }
  });
}

}  // namespace orvix_desktop::account
