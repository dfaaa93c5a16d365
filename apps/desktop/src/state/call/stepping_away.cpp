/*
 * Puts a Call on hold, brings it back and ends it once it is left empty. step_away stores the
 * microphone and camera state in the Call before it turns them off, and come_back_to_call uses
 * that stored state up when it restores them. The `away` flag ties the parts together: the return
 * and the empty-call check do nothing without it. While a held call is empty, a spawned task asks
 * end_if_alone at intervals, until it answers false or the Call is gone.
 */
#include "apps/desktop/src/state/call/stepping_away.h"

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::CallEventKind;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

constexpr Duration kEmptyCallCheck = std::chrono::seconds(2);

// Holds the Call weakly, so the wait doesn't keep it alive; a failed update_weak means it is gone
// and the loop ends. The sleep comes first, so the first look is 2 s after arming.
kit::Task<void> check_empty_call(kit::App& app, kit::WeakEntity<Call> call) {
  while (true) {
    co_await kit::sleep(app.executor(), kEmptyCallCheck);
    bool again = false;
    if (!app.update_weak(call,
                         [&](Call& c, kit::Context<Call>& cx) { again = end_if_alone(c, cx); })) {
      co_return;
    }
    if (!again) co_return;
  }
}

}  // namespace

bool can_go_on_hold(const Call& call) {
  return call.leg == Leg::Connected && !call.away && !call.members.empty();
}

void step_away(Call& call, bool keep, kit::Context<Call>& cx) {
  auto& app = cx.app();
  if (!keep) {
    end_call_leg(call, true, cx);
    return;
  }
  if (!can_go_on_hold(call)) return;
  call_log()->info("stepping away room={}", call.room);
  call.away = true;
  // Rebuilt from the screens shared at this moment, so shares known from an earlier hold don't
  // linger.
  call.known_shares.clear();
  for (const auto& screen : call.screens) {
    const Screen& s = app.read(screen);
    call.known_shares.insert(ScreenKey{.identity = s.identity, .track = s.track});
  }
  // Must be read before the talk key's state is cleared below: a microphone that is on while the
  // key is held counts as off, so it doesn't come back open on return.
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
  // Set but holding null. A start that holds a model doesn't by itself stop the engine's
  // transcript; it is only forgotten by the reset below.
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

void come_back_to_call(Call& call, kit::Context<Call>& cx) {
  if (!call.away || call.leg == Leg::Ended) return;
  call_log()->info("back in the call room={}", call.room);
  call.away = false;
  call.engine->set_away(false);
  // Both stored states are cleared as they are read, so each hold restores only what it saved
  // itself.
  call.engine->set_mic(std::exchange(call.mic_before_away, false));
  if (std::exchange(call.camera_before_away, false)) toggle_camera(call, cx);
  cx.defer([](Call& c, kit::Context<Call>& dcx) { publish_can_transcribe(c, dcx.app()); });
  push_call_event(call, cx.app().read(call.me).name, CallEventKind::CameBack, cx);
  show_call_notice(call, Notice{.text = fmt::format("Back in {}", call.room_name)}, cx);
  call.host->sync_call_windows(cx.app(), cx.entity());
}

bool end_if_alone(Call& call, kit::Context<Call>& cx) {
  if (!call.away || !call.members.empty() || call.leg == Leg::Ended) return false;
  if (!call.engine->room_reconnecting()) end_call_leg(call, true, cx);
  // True when the leg was spared because the room is reconnecting, so the task looks again; false
  // once the leg has ended.
  return call.leg != Leg::Ended;
}

void arm_empty_call_timer(Call& call, kit::Context<Call>& cx) {
  if (!call.away || !call.members.empty() || call.leg == Leg::Ended) return;
  cx.app().spawn(check_empty_call(cx.app(), cx.weak_entity())).detach();
}

}  // namespace orvix_desktop::call
