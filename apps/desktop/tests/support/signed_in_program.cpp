/*
 * Assembles an App around a fake window system and runs the program's own set-up on it, then
 * offers tests a short way to start a call and watch it. The calls go through the global Shell:
 * join() starts one there, and current() and in_call() read what the Shell holds at that moment,
 * so a test keeps its executor running between the two.
 */
#include "apps/desktop/tests/support/signed_in_program.h"

#include <memory>

#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/app/default_shell_hooks.h"
#include "apps/desktop/src/app/set_up_app.h"
#include "apps/desktop/src/state/call/call_hold_to_talk.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "platform/linux/keys/testing/fake_key_state.h"

namespace desktop_test {

namespace call = orvix_desktop::call;
namespace app = orvix_desktop::app;
using orvix_desktop::shell::Shell;

// The App keeps a pointer to the windows member, which is declared before it and so is built first
// and destroyed last.
SignedInProgram::SignedInProgram(kit::Executor& executor, const SignedInProgramOptions& options)
    : app({.executor = executor, .window_system = &windows}) {
  // The fake key reader is in place before set-up runs, so no real keyboard state is read through
  // it.
  app.set_global(
      call::TalkKeys{.reader = std::make_shared<orvix_linux::keys::testing::FakeKeyState>()});
  if (options.views) app::register_built_views(app);
  app::set_up_app(app,
                  app::Launch{.session = {.server = options.server,
                                          .web = options.server,
                                          .name = options.name,
                                          .token = options.token},
                              .urls = std::make_shared<orvix_desktop::shell::UrlQueue>(),
                              .call_teardowns = engine_teardowns()},
                  app::SetUpDeps{.hooks = orvix_desktop::app::default_shell_hooks(),
                                 .store_file = options.store_file});
}

void SignedInProgram::join(const std::string& room, const std::string& name) {
  app.update(orvix_desktop::shell::global_shell(app), [&](Shell& s, kit::Context<Shell>& cx) {
    call::start_call_engine(s, {.room = room, .name = name}, cx);
  });
}

std::optional<kit::Entity<call::Call>> SignedInProgram::current() {
  if (!shell().current_call) return std::nullopt;
  return shell().current_call->call;
}

bool SignedInProgram::in_call(const std::string& room) {
  // A matching room is not enough: while the leg is in another state than Connected this stays
  // false, as it does with no call at all.
  auto c = current();
  return c && app.read(*c).room == room && app.read(*c).leg == call::Leg::Connected;
}

}  // namespace desktop_test
