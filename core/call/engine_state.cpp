/*
 * Clears what belongs to one call and swaps the listeners on the microphone path. Both functions
 * work on state the caller has locked and leave an absent capture alone.
 */
#include "core/call/engine_state.h"

namespace orvix_core::call {

void drop_call_state(EngineState& state) {
  // Must come before mic_sink is replaced below: the old tap is what gets taken out.
  if (state.capture) {
    set_current_mic_sink(*state.capture, state.mic_sink, false);
    set_current_muted_speech_watch(*state.capture, state.muted_speech, false);
  }
  state.mic_sink = std::make_shared<AudioTap>();
  state.mic_track.reset();
  state.mic_off = false;
  state.mic_unavailable = false;
  state.lines.clear();
  state.member_times.clear();
  state.transcribing_members.clear();
  state.asked.clear();
  state.askers.clear();
  state.pending_asks.reset();
  state.transcript = {};
  state.camera_start.reset();
  state.camera_stop_pending = false;
  state.camera_preview.reset();
  state.away = false;
  state.poke_key.reset();
  state.remote_video.clear();
  state.remote_audio.clear();
  auto voice_tasks = std::exchange(state.voice_tasks, {});
  for (auto& [key, task] : voice_tasks) task.abort();
  // A task that noted generation 4 now reads 5 and knows its call is over.
  state.call_generation += 1;
}

void switch_microphone_listeners(EngineState& state, bool on) {
  if (!state.capture) return;
  set_current_mic_sink(*state.capture, state.mic_sink, on);
  set_current_muted_speech_watch(*state.capture, state.muted_speech, !on);
}

}  // namespace orvix_core::call
