// Starting a call from the Shell, and the Shell's bookkeeping of the call on hold.
//
//   app.update(global_shell(app), [&](Shell& s, kit::Context<Shell>& cx) {
//     call::start_call_engine(s, {.room = id, .name = name}, cx);
//   });
//
// Each step runs inside an update of the Shell on the main thread. Window work (the call's
// windows, closing the home window) runs after that update.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "apps/desktop/src/state/call/call_engine.h"
#include "apps/desktop/src/state/call/call_host.h"
#include "apps/desktop/src/state/call/call_records.h"
#include "core/call/detached_thread.h"
#include "platform/kit/app/context.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::shell {
struct Shell;
struct CallRequest;
}  // namespace orvix_desktop::shell

namespace orvix_desktop::call {

struct Call;

// What new calls are made with, a global of the App: the engine of each call (an error ends the
// process, "start call engine"; none: the real engine) and the host they share. The program's
// set-up installs the program's host (shell_call_host.h) unless a test installed its own first.
struct CallSeams {
  std::function<std::expected<std::unique_ptr<CallEngine>, std::string>()> make_engine;
  std::shared_ptr<CallHost> host;
  // Where the real engines' teardown threads are counted (the program waits for them at its
  // end); none: each engine's own count.
  std::shared_ptr<orvix_core::call::DetachedThreads> teardowns;
};

// Starts a call into the target and makes it the current call. Without a signed-in session it
// asks for a sign-in that joins the room afterwards; while a call is current it does nothing.
void start_call_engine(shell::Shell& shell, CallTarget target, kit::Context<shell::Shell>& cx);
// The Shell's start-call step (a room, its name, whether the name only stands in).
void start_call_for_request(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                            shell::CallRequest request);

// Copies the held call's room name into the current call (notified only when it changed).
void refresh_held_room_name(shell::Shell& shell, kit::App& app);
// Moves a held call whose leg has ended to the ending calls.
void release_ended_held_call(shell::Shell& shell, kit::App& app);

// A call on hold becomes the current call again: the user comes back to it.
void resume_held_call(kit::App& app, kit::Entity<Call> call);
// The call on hold has ended: the current call forgets its name.
void held_call_gone(kit::App& app, kit::Entity<Call> call);

// At quit: ends the call's leg without waiting; completes when the engine has left the room.
[[nodiscard]] kit::Task<void> leave_call_at_quit(kit::App& app, kit::Entity<Call> call);

}  // namespace orvix_desktop::call
