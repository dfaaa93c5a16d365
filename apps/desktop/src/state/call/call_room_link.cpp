/*
 * Builds the room's link from the call's session and room, and runs a copy as one sequence: write
 * the clipboard, stamp the time on the call, then spawn a detached task that takes the stamp off
 * again.
 */
#include "apps/desktop/src/state/call/call_room_link.h"

#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/shell/room_link.h"
#include "platform/kit/app/app.h"
#include "platform/kit/window_system/clipboard.h"

namespace orvix_desktop::call {
namespace {

// Clears the mark once 1.5 s have passed since the latest copy; a newer copy's own task clears
// it later.
kit::Task<void> clear_link_copied_mark(kit::App& app, kit::WeakEntity<Call> call) {
  co_await kit::sleep(app.executor(), kLinkCopiedCheck);
  app.update_weak(call, [](Call& c, kit::Context<Call>& cx) {
    // The task looks after 1600 ms and the mark lives 1500 ms. With copies at 0 and 1000 ms, the
    // first task finds an age of 600 ms and leaves the mark to the second.
    if (!c.link_copied_at || cx.app().executor().now() - *c.link_copied_at < kLinkCopiedLifetime) {
      return;
    }
    c.link_copied_at.reset();
    cx.notify();
  });
}

}  // namespace

std::string call_room_link(const Call& call) { return shell::room_link(call.session, call.room); }

void copy_call_link(Call& call, kit::Context<Call>& cx) {
  kit::Clipboard* clipboard = cx.app().clipboard();
  if (!clipboard || !clipboard->write_text(call_room_link(call))) {
    show_call_notice(call, Notice{.text = "Couldn't copy the link"}, cx);
    return;
  }
  call.link_copied_at = cx.app().executor().now();
  cx.notify();
  cx.app().spawn(clear_link_copied_mark(cx.app(), cx.weak_entity())).detach();
}

}  // namespace orvix_desktop::call
