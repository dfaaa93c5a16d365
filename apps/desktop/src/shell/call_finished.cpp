/*
 * Records a finished call and then moves the Shell's call slots on. The history is changed and
 * saved first, so the record is already there when the deferred hooks show the newest call. The id
 * is looked for in the current call, then the held one, then the ending list; with no match just
 * the history changes. Hooks run through defer, after this update of the Shell.
 */
#include "apps/desktop/src/shell/call_finished.h"

#include "apps/desktop/src/shell/shell_hooks.h"
#include "apps/desktop/src/shell/shell_windows.h"
#include "core/store/history_list.h"
#include "platform/kit/app.h"

namespace orvix_desktop {

void on_call_finished(Shell& shell, kit::Context<Shell>& cx, kit::EntityId call_id,
                      orvix_core::store::HistoryItem record) {
  orvix_core::store::insert_finished_call(shell.store.history, std::move(record));
  save_store(shell);

  kit::App& app = cx.app();
  ShellHooks& hooks = shell_hooks(app);
  // The slot is dropped only after this update: its subscription may be the one running.
  std::optional<CallSlot> finished;
  if (shell.current_call && shell.current_call->call.id() == call_id) {
    finished = std::exchange(shell.current_call, std::nullopt);
    if (shell.held_call) {
      shell.current_call = std::exchange(shell.held_call, std::nullopt);
      // Captures the call's handle and not the slot, which may have changed by the time the hook
      // runs.
      app.defer([call = shell.current_call->call](kit::App& a) {
        shell_hooks(a).resume_held_call(a, call);
      });
    } else if (shell.main_window) {
      app.defer([](kit::App& a) { shell_hooks(a).show_newest_call_in_home(a, true); });
    } else {
      // The window is opened before the deferred hook runs; false tells the hook that it wasn't
      // open already.
      ensure_main_window(shell, cx);
      app.defer([](kit::App& a) { shell_hooks(a).show_newest_call_in_home(a, false); });
    }
  } else if (shell.held_call && shell.held_call->call.id() == call_id) {
    finished = std::exchange(shell.held_call, std::nullopt);
    if (shell.current_call) {
      app.defer([call = shell.current_call->call](kit::App& a) {
        shell_hooks(a).held_call_gone(a, call);
      });
    }
  } else {
    auto& ending = shell.ending_calls;
    for (std::size_t i = 0; i < ending.size(); ++i) {
      if (ending[i].call.id() != call_id) continue;
      finished = std::move(ending[i]);
      // Fills the gap with the last slot, so order isn't kept: A, B, C without A becomes C, B. The
      // test avoids moving the last slot onto itself.
      if (i + 1 != ending.size()) ending[i] = std::move(ending.back());
      ending.pop_back();
      break;
    }
  }
  if (finished) {
    // The shared_ptr keeps the closure copyable while it holds the slot until the windows are
    // synced.
    app.defer([slot = std::make_shared<CallSlot>(std::move(*finished))](kit::App& a) {
      shell_hooks(a).sync_call_windows(a, slot->call);
    });
  }
  cx.notify();
}

}  // namespace orvix_desktop
