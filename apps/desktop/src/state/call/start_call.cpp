/*
 * Creates calls for the Shell and keeps its slots for the current, held and ending calls
 * consistent. A start goes from the sign-in check through engine and Call to the current slot,
 * after which the home window is closed. The current Call carries a copy of the held call's room
 * name, so changes to either slot must be followed by a refresh of that copy.
 */
#include "apps/desktop/src/state/call/start_call.h"

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/finished_call_handler.h"
#include "apps/desktop/src/state/call/stepping_away.h"
#include "apps/desktop/src/services/logging/fatal_error.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "core/call/engine.h"
#include "platform/kit/app/app.h"
#include "platform/livekit/room_client.h"

namespace orvix_desktop::call {
void start_call_engine(shell::Shell& shell, CallTarget target, kit::Context<shell::Shell>& cx) {
  auto& app = cx.app();
  if (!shell.session.token) {
    // Sign in first; the room is joined afterwards (its name is not kept).
    if (!shell.sign_in_request) ++shell.sign_in_count;
    // A newer request replaces a pending one, so the last room asked for is joined after sign-in;
    // the counter rises only when none was pending.
    shell.sign_in_request = shell::SignInRequest{.target = std::move(target.room)};
    shell::defer_sign_in_window(cx);
    cx.notify();
    return;
  }
  if (shell.current_call) return;

  // The devices chosen in the settings (the microphone and speakers for this process: a call
  // later uses them too; the camera for this call's engine).
  orvix_core::call::Engine::use_audio_devices(shell.store.call.microphone,
                                              shell.store.call.speaker);
  // The host and engine maker come from this global, so set-up has to install it before the first
  // call starts.
  if (!app.has_global<CallSeams>()) logging::fatal_error("start call engine: no call host set up");
  const CallSeams& seams = app.global<CallSeams>();
  // A share starts from the choice made in the desktop's dialog at the last one (Wayland).
  auto engine =
      seams.make_engine
          ? seams.make_engine()
          : start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>(),
                                   .camera = shell.store.call.camera,
                                   .teardowns = seams.teardowns,
                                   .screen_choice = shell.store.call.screen_choice.value_or("")});
  const std::shared_ptr<CallHost> host = seams.host;
  if (!engine) logging::fatal_error("start call engine: " + engine.error());
  auto call = create_call(app, std::move(target),
                          {.session = shell.session, .host = host, .engine = std::move(*engine)});
  // Windows and subscription are set up while `call` still holds the entity; the slot below moves
  // it away.
  host->sync_call_windows(app, call);
  auto subscription = subscribe_to_finished_legs(call, cx);
  shell.current_call =
      shell::CallSlot{.call = std::move(call), .subscription = std::move(subscription)};
  // Has to follow the assignment above, since it writes into the current call and returns early
  // without one.
  refresh_held_room_name(shell, app);
  // The Shell forgets its home window at once, while the closing waits until this update is over.
  // The lambda keeps only the id because `home` ends with this block.
  if (auto home = std::exchange(shell.main_window, std::nullopt)) {
    cx.defer([id = home->id()](shell::Shell&, kit::Context<shell::Shell>& dcx) {
      dcx.app().close_window(id);
    });
  }
  cx.notify();
}

void start_call_for_request(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                            shell::CallRequest request) {
  start_call_engine(shell,
                    {.room = std::move(request.room_id),
                     .name = std::move(request.room_name),
                     .unsaved = request.name_is_stand_in},
                    cx);
}

// With no held call the name is empty, which clears an old one in the current call.
void refresh_held_room_name(shell::Shell& shell, kit::App& app) {
  std::optional<std::string> held;
  if (shell.held_call) held = app.read(shell.held_call->call).room_name;
  if (!shell.current_call) return;
  app.update(shell.current_call->call, [&](Call& c, kit::Context<Call>& ccx) {
    if (c.held_room_name == held) return;
    c.held_room_name = std::move(held);
    ccx.notify();
  });
}

// Does nothing while the held leg is still running. The Call is moved, not dropped, so it stays
// alive among the ending calls.
void release_ended_held_call(shell::Shell& shell, kit::App& app) {
  if (!shell.held_call || app.read(shell.held_call->call).leg != Leg::Ended) return;
  shell.ending_calls.push_back(std::move(*shell.held_call));
  // Moving from an optional leaves it engaged, so the slot must be reset before the refresh, or
  // the refresh would read a moved-from call.
  shell.held_call.reset();
  refresh_held_room_name(shell, app);
}

void resume_held_call(kit::App& app, kit::Entity<Call> call) {
  app.update(call, [](Call& c, kit::Context<Call>& cx) { come_back_to_call(c, cx); });
}

// Works on the given Call alone, without the Shell, and notifies only if there was a name to
// clear.
void held_call_gone(kit::App& app, kit::Entity<Call> call) {
  app.update(call, [](Call& c, kit::Context<Call>& cx) {
    if (!c.held_room_name) return;
    c.held_room_name.reset();
    cx.notify();
  });
}

// Not a coroutine itself: the leg is ended as soon as this is called, even before the returned
// task is awaited.
kit::Task<void> leave_call_at_quit(kit::App& app, kit::Entity<Call> call) {
  CallEngine* engine = nullptr;
  app.update(call, [&](Call& c, kit::Context<Call>& cx) {
    end_call_leg(c, false, cx);
    engine = c.engine.get();
  });
  // The Call (and its engine) outlive the quit: the Shell holds it until the process ends.
  return engine->collect_tasks();
}

}  // namespace orvix_desktop::call
