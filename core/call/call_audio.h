// The call's audio device as the engine holds it: the microphone and speakers of the room
// client, the watch on the device lists (a chosen device that comes back is used again), and
// what the device does with the choices, turned into what the call shows.
//
//   auto audio = open_call_audio(context);       // run_call_session, before connecting
//   state.audio = audio.device;                  // null: no sound server; the call goes on
//   ... later, on the engine runtime: apply_audio_notice(context, notice);
//
// A microphone that cannot be opened is turned off (MicChanged false) with the sentence
// `kMicrophoneUnavailable` (MediaProblem), and stays off until one opens again; a chosen device
// that went away gives way to the system default, said once (MediaProblem); with no sound server at all
// the call runs without microphone and speakers (`kNoSoundServer`). The person can still listen
// (when the speakers work), watch and share. Notices arrive on the bridge's audio threads and
// are handled on the engine runtime; the state lock is never held while the bridge is called.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/engine_context.h"
#include "platform/livekit/audio_devices.h"
#include "platform/livekit/platform_audio.h"

namespace orvix_core::call {

inline constexpr std::string_view kMicrophoneUnavailable =
    "Your microphone couldn't be opened, so it is off and nobody hears you. Choose another in "
    "Settings \u2192 Call; you can still listen, watch and share.";
inline constexpr std::string_view kNoSoundServer =
    "This computer's sound isn't working (no sound server answers), so you can't speak or hear "
    "in this call. You can still watch and share.";
inline constexpr std::string_view kSpeakerUnavailable =
    "Your speakers couldn't be opened, so you won't hear the others. Choose others in "
    "Settings \u2192 Call.";
inline constexpr std::string_view kMicrophoneMovedToDefault =
    "Your chosen microphone isn't there any more, so the call uses the system default.";
inline constexpr std::string_view kSpeakerMovedToDefault =
    "Your chosen speakers aren't there any more, so the call plays on the system default.";

struct CallAudio {
  // Null when no sound server answers.
  std::shared_ptr<livekit::PlatformAudio> device;
  // Why there is none (for the log); empty when there is a device.
  std::string failure;
};

// Opens the connector's audio device with echo cancellation, gain control and noise
// suppression (the device's own processing preferred), watching its notices and the device
// lists for as long as the device is held.
[[nodiscard]] CallAudio open_call_audio(const Context& context);

// What a notice does to the call; engine runtime.
void apply_audio_notice(const Context& context, const livekit::AudioDeviceNotice& notice);

// The microphone could not be had: off, said with `sentence` (one of the literals above, kept
// to be said again when the person tries to turn it on). Any engine task; takes the state lock.
void report_microphone_unavailable(const Context& context, std::string_view sentence);

}  // namespace orvix_core::call
