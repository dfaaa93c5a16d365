/*
 * Picks one first step by precedence: a room id that is not UTF-8 gives a notice in the main
 * window, a valid one starts a call, and without a room the flag chooses between sign-in and main
 * window.
 */
#include "apps/desktop/src/state/shell/first_window.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "platform/linux/credentials/utf8.h"

namespace orvix_desktop::shell {

bool needs_sign_in_at_start(const Session& launch) {
  // Only presence is tested, so an option holding an empty string still counts as given.
  return !launch.name_from_command_line && !launch.token && !launch.room;
}

void refresh_account_at_start(Shell& shell, kit::Context<Shell>& cx) {
  shell_hooks(cx.app()).refresh_account(shell, cx);
}

void open_first_window(Shell& shell, kit::Context<Shell>& cx, bool sign_in_at_start) {
  if (shell.session.room && !orvix_linux::credentials::is_valid_utf8(*shell.session.room)) {
    // It could not even be sent: the service speaks JSON, which holds only UTF-8 text.
    logging::logger(logging::Target::Program)
        ->warn("not a room id: {}", loggable(*shell.session.room));
    shell.notice_text = kRoomIdNotTextText;
    ensure_main_window(shell, cx);
    return;
  }
  if (shell.session.room) {
    const std::string room = *shell.session.room;
    // Only the id is known at this point, so it doubles as the room's name.
    shell_hooks(cx.app()).start_call(shell, cx, CallRequest{.room_id = room, .room_name = room});
    return;
  }
  if (!sign_in_at_start) {
    ensure_main_window(shell, cx);
    return;
  }
  request_sign_in_at_start(shell, cx);
}

}  // namespace orvix_desktop::shell
