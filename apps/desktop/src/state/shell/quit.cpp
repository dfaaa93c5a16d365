#include "apps/desktop/src/state/shell/quit.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/store_saves.h"
#include "platform/kit/app/app.h"

#include <memory>

namespace orvix_desktop::shell {
namespace {

// Runs one leave task and counts it down when it ends.
kit::Task<void> count_down(kit::Task<void> leave, std::shared_ptr<int> left) {
  co_await std::move(leave);
  --*left;
}

void leave_calls(kit::App& app) {
  auto leaves = app.update(global_shell(app), [](Shell& shell, kit::Context<Shell>& cx) {
    return call_quit_hook(shell, cx);
  });
  if (leaves.empty()) return;

  // Every leave runs as a task of its own, so that they proceed together.
  auto left = std::make_shared<int>(static_cast<int>(leaves.size()));
  std::vector<kit::TaskHandle<void>> running;
  for (auto& leave : leaves) running.push_back(app.spawn(count_down(std::move(leave), left)));
  const bool done = app.executor().run_until([&left] { return *left == 0; }, kQuitLeaveLimit);
  auto log = logging::logger(logging::Target::Program);
  if (done) {
    log->info("left the call before quitting");
  } else {
    log->warn("leaving the call before quitting timed out");
  }
}

// Every save asked for reaches the disk before the process ends. A save still waiting for the
// read of the file at start waits for that read first, at most kQuitReadLimit.
void finish_saves(kit::App& app) {
  const auto shell = global_shell(app);
  const auto held = [&] {
    const Shell& s = app.read(shell);
    return s.save_held && s.store_loading;
  };
  if (held() && !app.executor().run_until([&] { return !held(); }, kQuitReadLimit)) {
    logging::logger(logging::Target::Store)
        ->warn("the store was still being read at quit; this run's changes are not saved");
  }
  app.update(shell, [](Shell& s, kit::Context<Shell>&) { flush_store_saves(s); });
}

}  // namespace

std::vector<kit::Task<void>> call_quit_hook(Shell& shell, kit::Context<Shell>& cx) {
  shell.quitting = true;
  if (shell.pending_save) {
    shell.pending_save.reset();  // cancels the timer task
    save_store(shell);
  }
  std::vector<kit::Entity<call::Call>> calls;
  if (shell.current_call) calls.push_back(shell.current_call->call);
  if (shell.held_call) calls.push_back(shell.held_call->call);
  for (const CallSlot& slot : shell.ending_calls) calls.push_back(slot.call);

  std::vector<kit::Task<void>> leaves;
  auto& leave = shell_hooks(cx.app()).leave_call_at_quit;
  for (const auto& call : calls) leaves.push_back(leave(cx.app(), call));
  return leaves;
}

void leave_call_on_quit(kit::App& app) {
  leave_calls(app);
  finish_saves(app);
}

void leave_call_on_display_loss(kit::App& app) {
  logging::logger(logging::Target::Program)
      ->warn(
          "the display went away (the desktop session ended or the display server stopped); "
          "leaving the call and ending the program");
  leave_call_on_quit(app);
}

}  // namespace orvix_desktop::shell
