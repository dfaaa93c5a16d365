/*
 * Checks whether a control's action fits the call's present state, then passes it to the engine,
 * the host, the other call commands or the Shell. Two flags on the Call tie paired presses
 * together: `talk_key_held` links a release to the hold that opened the microphone, and
 * `recording_requested` covers the time between asking for a recording and its start. Work on the
 * Shell is deferred, so it runs after the update of the Call that asked for it.
 */
#include "apps/desktop/src/state/call/call_actions.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_room_link.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/widget_menu.h"

namespace orvix_desktop::call {

// A press that is refused leaves `talk_key_held` false, so its release does nothing: with the
// microphone already on, holding and letting go of the control keeps it on.
void hold_mic_control(Call& call, kit::Context<Call>& cx) {
  if (call.rejoin || call.mic_on || call.talk_key_held) return;
  call.talk_key_held = true;
  call.muted_speech_at.reset();
  call.engine->set_mic(true);
  cx.notify();
}

void release_mic_control(Call& call, kit::Context<Call>& cx) {
  if (!call.talk_key_held) return;
  call.talk_key_held = false;
  call.talk_key_watch = false;
  call.engine->set_mic(false);
  cx.notify();
}

void run_widget_menu_item(Call& call, std::size_t index, kit::Context<Call>& cx) {
  using orvix_linux::window::WidgetMenuAction;
  const std::optional<WidgetMenuAction> action = orvix_linux::window::widget_menu_action(index);
  if (!action) return;
  switch (*action) {
    case WidgetMenuAction::ToggleMute:
      toggle_mute(call, cx);
      break;
    case WidgetMenuAction::ToggleCamera:
      toggle_camera(call, cx);
      break;
    case WidgetMenuAction::ToggleScreenShare:
      toggle_screen_share(call, cx);
      break;
    case WidgetMenuAction::CopyInviteLink:
      copy_call_link(call, cx);
      break;
    case WidgetMenuAction::OpenCallWindow:
      set_call_option_and_notify(call, true, cx);
      break;
    case WidgetMenuAction::OpenHome:
      open_home_from_call(cx.app());
      break;
    case WidgetMenuAction::LeaveCall:
      end_call_leg(call, true, cx);
      break;
  }
}

bool can_start_recording(const Call& call) {
  // A recording counts as this computer's when it has a path; one shown without a path does not
  // block a start here.
  const bool own = call.recording && call.recording->path;
  return !own && !call.recording_requested && call.leg == Leg::Connected && !call.away &&
         call.engine != nullptr && call.host != nullptr;
}

void start_call_recording(Call& call, bool screen, kit::Context<Call>& cx) {
  // This check also guarantees the engine and the host that the lines below use without testing
  // them.
  if (!can_start_recording(call)) return;
  kit::App& app = cx.app();
  const auto settings = call.host->recording_settings(app);
  // Set before the engine is asked, so a second press finds the start pending and is refused by
  // `can_start_recording`.
  call.recording_requested = true;
  call.engine->start_recording(RecordingStart{.folder = call.host->recordings_folder(app),
                                              .title = call.room_name,
                                              .each_voice = settings.each_voice,
                                              .screen = screen,
                                              .frame_rate = call.share_settings.fps,
                                              .motion = call.share_settings.kind == 1});
  cx.notify();
}

void stop_call_recording(Call& call, kit::Context<Call>& cx) {
  const bool own = call.recording && call.recording->path;
  // A start still pending is stopped by the same engine call as a running recording.
  // `call.recording` is not cleared here, so while it holds a path `can_start_recording` goes on
  // refusing.
  if (!own && !call.recording_requested) return;
  call.recording_requested = false;
  call.engine->set_recording();
  cx.notify();
}

void dismiss_call_card(Call& call, kit::Context<Call>& cx) {
  call.problem.reset();
  call.problem_detail = {};
  cx.notify();
}

void open_home_from_call(kit::App& app) {
  app.defer([](kit::App& a) {
    a.update(shell::global_shell(a), [](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
      auto& app = cx.app();
      if (!shell.session.token && !shell.session.name_from_command_line) return;
      app.activate_application();
      // The missing name goes before any home window: this branch returns even when the hook is
      // not set or the window fails to open, so the home window is not shown instead.
      if (shell.needs_name) {
        if (auto& open = shell::shell_hooks(app).open_onboarding_window) {
          if (auto opened = open(app); !opened) {
            logging::logger(logging::Target::Program)
                ->warn("open onboarding: {}", opened.error().message);
          }
        }
        return;
      }
      if (shell.main_window) {
        // Deferred once more, so that the hook runs after this update of the Shell has ended. The
        // window handle is copied into the closure because `shell` is valid only during the
        // update.
        app.defer([window = *shell.main_window](kit::App& b) {
          if (const auto& activate = shell::shell_hooks(b).activate_home_window)
            activate(b, window);
        });
        return;
      }
      shell::ensure_main_window(shell, cx);
    });
  });
}

}  // namespace orvix_desktop::call
