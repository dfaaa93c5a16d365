/*
 * Puts a finished call into the history, saves the store and then tidies the Shell according to
 * where the call sat: in the current slot, on hold or among the ending calls. When the current
 * call ends, a held call that is still alive takes its place; otherwise the home window shows the
 * result. Slots are moved out of the Shell at once but released in a deferred step, so the call
 * and its subscription outlive the handler that is running on them.
 */
#include "apps/desktop/src/state/call/finished_call_handler.h"

#include <fmt/format.h>

#include <memory>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/finished_call.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "core/store/history_list.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

// After the current update: the call's windows follow its end, then the slot goes, and with it
// the Shell's subscription and handle.
void release_after_update(kit::App& app, shell::CallSlot slot) {
  // The shared pointer lets the deferred function be copied without copying the slot. The windows
  // are synced while the slot still holds the call, and only then is it dropped.
  app.defer([slot = std::make_shared<shell::CallSlot>(std::move(slot))](kit::App& a) mutable {
    if (const auto& sync = shell::shell_hooks(a).sync_call_windows) sync(a, slot->call);
    slot.reset();
  });
}

// A call on hold whose own leg has ended will not come back: it waits for its record among the
// ending calls.
void move_ended_hold(shell::Shell& shell, kit::App& app) {
  if (shell.held_call && app.read(shell.held_call->call).leg == call::Leg::Ended) {
    shell.ending_calls.push_back(std::move(*shell.held_call));
    shell.held_call.reset();
  }
}

// Tells the current call which room waits on hold, if any.
void tell_current_about_hold(shell::Shell& shell, kit::App& app) {
  if (!shell.current_call) return;
  std::optional<std::string> held;
  if (shell.held_call) held = app.read(shell.held_call->call).room_name;
  app.update(shell.current_call->call, [&](call::Call& c, kit::Context<call::Call>& cx) {
    // An unchanged value returns early, so the call is not notified for nothing.
    if (c.held_room_name == held) return;
    c.held_room_name = held;
    cx.notify();
  });
}

}  // namespace

void record_finished_call(shell::Shell& shell, const kit::Entity<call::Call>& call,
                          const call::CallRecord& record, kit::Context<shell::Shell>& cx) {
  kit::App& app = cx.app();
  orvix_core::store::insert_finished_call(
      shell.store.history, history_item_from_record(record, std::chrono::system_clock::now()));
  shell::save_store(shell);

  if (shell.current_call && shell.current_call->call == call) {
    release_after_update(app, std::move(*shell.current_call));
    shell.current_call.reset();
    // Must come before the check below, or a held call that is already over would be resumed. Its
    // own record later finds it in ending_calls.
    move_ended_hold(shell, app);
    if (shell.held_call) {
      shell::CallSlot back = std::move(*shell.held_call);
      shell.held_call.reset();
      shell::shell_hooks(app).resume_held_call(app, back.call);
      // The call becomes current only after the resume hook has run. With the hold now empty, the
      // next line clears the held room name in it.
      shell.current_call = std::move(back);
      tell_current_about_hold(shell, app);
    } else if (shell.main_window) {
      app.defer([](kit::App& a) {
        if (const auto& show = shell::shell_hooks(a).show_newest_call_in_home) show(a, true);
      });
    } else {
      // The window is made first, so that the deferred step finds one to show the call in.
      shell::ensure_main_window(shell, cx);
      app.defer([](kit::App& a) {
        if (const auto& show = shell::shell_hooks(a).show_newest_call_in_home) show(a, false);
      });
    }
    cx.notify();
    return;
  }

  if (shell.held_call && shell.held_call->call == call) {
    // Only a call that goes on hears about the other one; one that is over itself says nothing.
    if (shell.current_call && app.read(shell.current_call->call).leg != call::Leg::Ended) {
      app.update(shell.current_call->call, [&](call::Call& c, kit::Context<call::Call>& ccx) {
        call::show_call_notice(
            c, call::Notice{.text = fmt::format("The call in {} ended", record.room_name)}, ccx);
      });
    }
    release_after_update(app, std::move(*shell.held_call));
    shell.held_call.reset();
    if (shell.current_call) shell::shell_hooks(app).held_call_gone(app, shell.current_call->call);
  } else {
    for (std::size_t i = 0; i < shell.ending_calls.size(); ++i) {
      if (!(shell.ending_calls[i].call == call)) continue;
      shell::CallSlot ended = std::move(shell.ending_calls[i]);
      // The last entry fills the gap, so the order of the list is not kept: removing the first of
      // three puts the third in its place. The test avoids moving an entry onto itself.
      if (i + 1 != shell.ending_calls.size())
        shell.ending_calls[i] = std::move(shell.ending_calls.back());
      shell.ending_calls.pop_back();
      release_after_update(app, std::move(ended));
      break;
    }
  }
  tell_current_about_hold(shell, app);
  cx.notify();
}

kit::Subscription subscribe_to_finished_legs(const kit::Entity<call::Call>& call,
                                             kit::Context<shell::Shell>& cx) {
  return cx.subscribe<call::CallRecord>(
      call, [weak = call.downgrade()](shell::Shell& shell, const call::CallRecord& record,
                                      kit::Context<shell::Shell>& scx) {
        if (auto strong = weak.upgrade()) record_finished_call(shell, *strong, record, scx);
      });
}

}  // namespace orvix_desktop::call
