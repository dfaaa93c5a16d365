// What a person reads when the camera fails in a call: the engine's "camera: …" problems turned
// into the program's own sentences (the engine's text goes to the log). The microphone's and
// speakers' problems come from the engine already written for people (core/call/call_audio.h)
// and pass unchanged, as does every other problem.
//
//   set_call_failure(call, sentences::media_problem_sentence(problem.message), {}, cx);
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvix_desktop::sentences {

inline constexpr std::string_view kNoCamera =
    "No camera found. Connect one, then turn the camera on again.";
inline constexpr std::string_view kCameraBusy =
    "Another program is using the camera. Close it, then turn the camera on again.";
inline constexpr std::string_view kCameraAccessOff =
    "Orvix isn't allowed to use the camera. Allow it in your system settings, then turn the "
    "camera on again.";
inline constexpr std::string_view kCameraDisconnected =
    "The camera was disconnected. Connect it, then turn the camera on again.";
inline constexpr std::string_view kCameraFailed =
    "The camera couldn't start. Turn it on again, or choose another in Settings \u2192 Call.";

// The sentence shown for one of the engine's media problems.
[[nodiscard]] std::string media_problem_sentence(std::string_view message);

}  // namespace orvix_desktop::sentences
