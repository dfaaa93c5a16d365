// The call's microphone: whether the computer's microphone is used at all, and the task that
// publishes it for one connection.
//
//   if (!no_mic_env_set()) audio = connector.open_platform_audio();   // the call session
//   auto noise = start_noise_setup(context);                          // before connecting
//   context->tasks.spawn(microphone_task(context, room, std::move(noise)));  // once connected
//
// The microphone track, named "microphone", is published muted and switched on only once it is
// stored in `EngineState::mic_track`, unless the microphone is wanted off meanwhile
// (`mic_off`); `Engine::set_mic` mutes and unmutes it from then on. Runs on the engine runtime;
// the state lock is never held across a wait, and `room` is checked again after each wait.
#pragma once

#include <memory>
#include <optional>

#include "core/call/engine_context.h"
#include "core/denoise/denoise_settings.h"
#include "core/runtime/task.h"

namespace orvix_core::call {

// True when ORVIX_NO_MIC is present (any value, the empty one included), or, only when it is
// absent, YANTCALL_NO_MIC is. The call then has no microphone and no speaker.
[[nodiscard]] bool no_mic_env_set();

// The microphone path's switches of the engine's connector, taken at the first need and kept in
// `EngineState::capture`. Runs on any thread but not under the state lock.
[[nodiscard]] std::shared_ptr<brenthal::CaptureSwitches> microphone_switches(
    const Context& context);

// The noise suppression set-up of one connection with a microphone, running on the engine's
// blocking pool while the call connects.
using NoiseSetup = runtime::JoinHandle<runtime::TaskResult<denoise::DenoiseMode>>;
[[nodiscard]] NoiseSetup start_noise_setup(const Context& context);

// Waits for the connection's noise suppression set-up, when there is one (a failed set-up is
// logged, and the microphone goes on without it), then creates, publishes and registers the
// connection's microphone track; reports `MicChanged`, or `MediaProblem` "microphone: {}" when
// publishing fails while the call is current. A call that was left or replaced meanwhile gets
// nothing.
runtime::Awaitable<void> microphone_task(Context context, std::shared_ptr<livekit::Room> room,
                                         std::optional<NoiseSetup> noise_setup = std::nullopt);

}  // namespace orvix_core::call
