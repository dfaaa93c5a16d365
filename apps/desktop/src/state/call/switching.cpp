#include "apps/desktop/src/state/call/switching.h"

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::CallEventKind;

bool can_go_on_hold(const Call& call) {
  return call.leg == Leg::Connected && !call.away && !call.members.empty();
}

}  // namespace

void move_into_poked_call(Shell& shell, CallTarget target, kit::Context<Shell>& cx) {
  auto& app = cx.app();
  if (!shell.session.token) return;
  std::optional<CallSlot> left = std::exchange(shell.current_call, std::nullopt);
  if (!left) {
    start_call_engine(shell, std::move(target), cx);
    return;
  }
  if (app.read(left->call).room == target.room) {
    shell.current_call = std::move(left);
    return;
  }
  release_ended_held_call(shell, app);
  std::optional<CallSlot> resumed;
  if (shell.held_call && app.read(shell.held_call->call).room == target.room) {
    resumed = std::exchange(shell.held_call, std::nullopt);
  }
  const Call& leaving = app.read(left->call);
  const bool keep = can_go_on_hold(leaving) && !shell.held_call;
  const bool call_window = leaving.regular_window;
  app.update(left->call, [&](Call& c, kit::Context<Call>& ccx) { step_away(c, keep, ccx); });
  if (keep) {
    shell.held_call = std::move(left);
  } else {
    shell.ending_calls.push_back(std::move(*left));
  }

  if (!resumed) {
    start_call_engine(shell, std::move(target), cx);
    if (shell.current_call) {
      app.update(shell.current_call->call, [&](Call& c, kit::Context<Call>& ccx) {
        set_call_option_and_notify(c, call_window, ccx);
      });
    }
  } else {
    app.update(resumed->call, [](Call& c, kit::Context<Call>& ccx) { come_back_to_call(c, ccx); });
    shell.current_call = std::move(resumed);
    refresh_held_room_name(shell, app);
  }
  cx.notify();
}

void step_away(Call& call, bool keep, kit::Context<Call>& cx) {
  auto& app = cx.app();
  if (!keep) {
    end_call_leg(call, true, cx);
    return;
  }
  if (!can_go_on_hold(call)) return;
  logging::logger("orvix_desktop::call")->info("stepping away room={}", call.room);
  call.away = true;
  call.known_shares.clear();
  for (const auto& screen : call.screens) {
    const Screen& s = app.read(screen);
    call.known_shares.insert(ScreenKey{.identity = s.identity, .track = s.track});
  }
  call.mic_before_away = call.mic_on && !call.talk_key_held;
  call.camera_before_away = call.camera_state != CameraState::Off;
  call.talk_key_held = false;
  call.talk_key_watch = false;
  if (call.talk_key_since) call.talk_key_used = true;
  call.muted_speech_at.reset();
  call.poke.reset();
  call.engine->set_mic(false);
  if (call.camera_state != CameraState::Off) {
    call.engine->stop_camera();
    call.camera_state = CameraState::Off;
    app.update(call.me, [](Member& me, kit::Context<Member>& mcx) {
      me.camera.reset();
      mcx.notify();
    });
  }
  call.engine->stop_screen_share();
  clear_my_screen_preview(call, app);
  if (call.recording && call.recording->path) call.engine->set_recording();
  const bool transcribing_here = call.transcriber && call.transcriber->is_local;
  const bool starting_without_download = call.transcript_starting && !*call.transcript_starting;
  if (transcribing_here || starting_without_download) call.engine->stop_transcript();
  call.transcript_starting.reset();
  call.transcript_restarting = false;
  call.restart_transcript = false;
  call.handover.reset();
  decline_transcript_ask(call, cx);
  call.engine->set_can_transcribe(nullptr);
  call.engine->set_away(true);
  push_call_event(call, app.read(call.me).name, CallEventKind::SteppedAway, cx);
  cx.notify();
  call.host->sync_call_windows(app, cx.entity());
}

void leave_held_call(Shell& shell, kit::Context<Shell>& cx) {
  std::optional<CallSlot> held = std::exchange(shell.held_call, std::nullopt);
  if (!held) return;
  cx.app().update(held->call, [](Call& c, kit::Context<Call>& ccx) { end_call_leg(c, true, ccx); });
  // Kept until it reports its end, so that its record still reaches the history.
  shell.ending_calls.push_back(std::move(*held));
  refresh_held_room_name(shell, cx.app());
  cx.notify();
}

bool end_if_alone(Call& call, kit::Context<Call>& cx) {
  if (!call.away || !call.members.empty() || call.leg == Leg::Ended) return false;
  if (!call.engine->room_reconnecting()) end_call_leg(call, true, cx);
  return call.leg != Leg::Ended;
}

}  // namespace orvix_desktop::call
