#include "apps/desktop/src/state/shell/delayed_save.h"

#include "platform/kit/app/app.h"

namespace orvix_desktop::shell {
namespace {

kit::Task<void> delayed_save_task(kit::App& app, kit::WeakEntity<Shell> shell) {
  co_await kit::sleep(app.executor(), kDelayedSaveWait);
  (void)app.update_weak(shell, [](Shell& s, kit::Context<Shell>&) {
    // Dropping the handle of this very task: its frame goes once it has finished.
    s.pending_save.reset();
    save_store(s);
  });
}

}  // namespace

void spawn_shell_task(Shell& shell, kit::Context<Shell>& cx) {
  shell.pending_save = cx.app().spawn(delayed_save_task(cx.app(), cx.weak_entity()));
}

}  // namespace orvix_desktop::shell
