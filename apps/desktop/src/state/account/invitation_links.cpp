/*
 * Accepts a room invitation with one POST, then refreshes the account and joins the room.
 * accept_invitation() copies the session's server and token into a task, which applies the answer
 * in a single update of the global Shell. A failure ends either in the handling of a rejected
 * session or in a notice.
 */
#include "apps/desktop/src/state/account/invitation_links.h"

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/account/sign_in_requests.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::account {
namespace {

using orvix_core::http::encode_path_segment;
using orvix_core::http::Json;

kit::Task<void> accept_task(kit::App& app, std::string server, std::optional<std::string> token,
                            std::string room, std::string invitation) {
  // Each id is encoded separately, so a slash inside one cannot add a path segment.
  const std::string path = "/rooms/" + encode_path_segment(room) + "/invites/" +
                           encode_path_segment(invitation) + "/accept";
  auto accepting =
      service_call(app, shell::service_request_for_server(server, token, path, Json::object(),
                                                          "POST", network::service_origins(app)));
  auto answer = co_await accepting;
  app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    if (!answer) {
      // Gets the token the request was sent with, not the current one. When it returns true, no
      // notice is set.
      if (on_session_rejected(shell, cx, answer.error(), token)) return;
      shell.notice_text =
          sentences::logged_failure_sentence("accepting an invitation to " + room, answer.error());
      // A link can arrive with no window open, and the notice needs one to appear in.
      shell::ensure_main_window(shell, cx);
      cx.notify();
      return;
    }
    logging::logger(logging::Target::Account)->info("accepted an invitation to {}", room);
    // The refresh brings the room into the home's list, now that the person is a member.
    refresh_account(shell, cx);
    // The refresh only starts a task, so joining goes ahead by room id without waiting for the new
    // list.
    shell::join_room_from_link(shell, cx, room);
  });
}

}  // namespace

// `token` is the invitation's and ends up in the path; the session's own token is passed
// separately to authorise the request.
void accept_invitation(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::string room_id,
                       std::string token) {
  cx.app()
      .spawn(accept_task(cx.app(), shell.session.server, shell.session.token, std::move(room_id),
                         std::move(token)))
      .detach();
}

}  // namespace orvix_desktop::account
