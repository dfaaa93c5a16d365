/*
 * Loads the saved store in a loop: a coroutine reads on a background thread, applies the result in
 * an update of the Shell, and sleeps before another try only when that update asks for one. The
 * entry point sets the flags that hold saves back before it spawns the loop, and a successful read
 * lifts them.
 */
#include "apps/desktop/src/state/shell/store_loading.h"

#include "core/store/store_merge.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"
#include "platform/kit/async/task.h"

#include <chrono>
#include <utility>

namespace orvix_desktop::shell {
namespace {

kit::Task<void> read_store_task(kit::App& app, kit::WeakEntity<Shell> shell, StoreRead read) {
  bool first = true;
  for (;;) {
    auto reading = kit::background(app.executor(), [file = read.file] {
      return orvix_core::store::load_store_from(file, std::chrono::system_clock::now());
    });
    orvix_core::store::LoadedStore loaded = co_await reading;
    bool again = false;
    const bool alive = app.update_weak(shell, [&](Shell& s, kit::Context<Shell>& cx) {
      again = apply_read_store(s, std::move(loaded), read.file, read.may_save);
      // After the first apply, so that `then` sees the merged store and name; it runs even when
      // that read failed.
      if (first && read.then) read.then(s, cx);
      cx.notify();
    });
    if (!alive || !again) co_return;
    first = false;
    co_await kit::sleep(app.executor(), kStoreReadRetry);
  }
}

}  // namespace

void start_store_read(kit::App& app, const kit::Entity<Shell>& shell, StoreRead read) {
  app.update(shell, [&](Shell& s, kit::Context<Shell>& cx) {
    s.store_loading = true;
    // Set before the task is spawned: save_store holds a save only while this path is set, and
    // otherwise drops it.
    if (read.may_save) s.store_file_to_read = read.file;
    s.store_read = app.spawn(read_store_task(app, cx.weak_entity(), std::move(read)));
  });
}

bool apply_read_store(Shell& shell, orvix_core::store::LoadedStore loaded,
                      const std::filesystem::path& file, bool may_save) {
  const bool first = std::exchange(shell.store_loading, false);
  if (loaded.unreadable) {
    if (!may_save) return false;  // nothing is saved anyway; the folder's notice says why
    // Set once: a later read that fails again leaves a dismissed notice dismissed.
    if (first) shell.store_notice = kCouldNotReadStoreText + loaded.unreadable->message;
    return true;
  }
  shell.store =
      orvix_core::store::merge_loaded_store(std::move(loaded.store), std::move(shell.store));
  // A name given on the command line wins over the saved one for this session.
  if (!shell.session.name_from_command_line && shell.store.name) {
    shell.session.name = *shell.store.name;
  }
  if (shell.store_notice.starts_with(kCouldNotReadStoreText)) shell.store_notice.clear();
  if (may_save) {
    // Needed before the held save below, since save_store returns early without `store_file`.
    shell.store_file = file;
    shell.store_file_to_read.reset();
    if (std::exchange(shell.save_held, false)) save_store(shell);
  }
  return false;
}

}  // namespace orvix_desktop::shell
