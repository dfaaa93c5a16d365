#include "core/call/microphone.h"
#include "core/call/shielded.h"

#include <cstdlib>

#include "core/call/call_log.h"
#include "core/denoise/noise_suppressor.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {

bool no_mic_env_set() {
  if (std::getenv("ORVIX_NO_MIC") != nullptr) return true;
  return std::getenv("YANTCALL_NO_MIC") != nullptr;
}

std::shared_ptr<brenthal::CaptureSwitches> microphone_switches(const Context& context) {
  {
    auto lock = context->state->lock();
    if (const auto& switches = context->state->state().capture) return switches;
  }
  // Outside the lock: the room client's builds the media engine when no call has yet.
  auto fetched = context->connector->capture_switches();
  auto lock = context->state->lock();
  auto& switches = context->state->state().capture;
  if (!switches) switches = std::move(fetched);
  return switches;
}

NoiseSetup start_noise_setup(const Context& context) {
  return context->tasks.spawn(
      runtime::run_blocking(context->blocking, [switches = microphone_switches(context)] {
        return denoise::setup_noise_suppression(*switches);
      }));
}

runtime::Awaitable<void> microphone_task(Context context, std::shared_ptr<livekit::Room> room,
                                         std::optional<NoiseSetup> noise_setup) {
  if (noise_setup) {
    auto setup = co_await noise_setup->join();
    // Whatever mode the set-up chose is fine; only a set-up that never finished is worth a line.
    if (!setup) {
      call_log()->error("noise suppression: {}", setup.error().text);
    } else if (!*setup) {
      call_log()->error("noise suppression: {}", setup->error().text);
    }
  }
  auto created = room->create_audio_track("microphone");
  if (!created) {
    bool current = false;
    {
      auto lock = context->state->lock();
      current = context->state->state().room == room;
    }
    if (current)
      context->events.send(event::MediaProblem{"microphone: " + created.error().message});
    co_return;
  }
  std::shared_ptr<livekit::LocalTrack> track = std::move(*created);
  // Silent until it is stored and wanted on.
  track->set_enabled(false);
  auto switches = microphone_switches(context);
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.room != room) co_return;
    // A microphone that is to start muted gives its send stream silence from the first frame.
    if (state.mic_off) set_current_mic_sink(*switches, state.mic_sink, false);
  }
  auto publishing = shielded(room, [track](livekit::Room& r) {
    return r.local_participant().publish_track(
        track, livekit::TrackPublishOptions{.source = livekit::TrackSource::Microphone});
  });
  auto published = co_await std::move(publishing);
  track->set_enabled(false);
  if (!published) {
    bool current = false;
    {
      auto lock = context->state->lock();
      current = context->state->state().room == room;
    }
    if (current) {
      context->events.send(event::MediaProblem{"microphone: " + published.error().message});
    }
    co_return;
  }
  const std::string sid = published->sid;
  auto lock = context->state->lock();
  EngineState& state = context->state->state();
  // A call that was left or replaced closes its room: the track goes with it, unheard.
  if (state.room != room) co_return;
  const bool on = !state.mic_off && !state.mic_unavailable;
  (void)room->local_participant().set_track_muted(sid, !on);
  track->set_enabled(on);
  state.mic_track = MicTrack{sid, track};
  if (!state.muted_speech) {
    state.muted_speech = std::make_shared<MutedSpeechWatch>(
        [events = context->events] { events.send(event::MutedSpeech{}); });
  }
  switch_microphone_listeners(state, on);
  context->events.send(event::MicChanged{on});
}

}  // namespace orvix_core::call
