/*
 * Picks the program's own sentence for a media message that starts with "camera: " and returns
 * other messages unchanged.
 */
#include "apps/desktop/src/services/sentences/device_sentences.h"

namespace orvix_desktop::sentences {

std::string media_problem_sentence(std::string_view message) {
  constexpr std::string_view kCamera = "camera: ";
  if (!message.starts_with(kCamera)) return std::string(message);
  const std::string_view why = message.substr(kCamera.size());
  // The camera's own texts (core/camera): some are sentences for people already.
  if (why == "no camera found") return std::string(kNoCamera);
  if (why == "the camera is in use by another app") return std::string(kCameraBusy);
  // Only the opening is compared here, so whatever follows it does not matter; the other cases
  // need the exact text.
  if (why.starts_with("camera access is off")) return std::string(kCameraAccessOff);
  if (why == "the camera was disconnected") return std::string(kCameraDisconnected);
  return std::string(kCameraFailed);
}

}  // namespace orvix_desktop::sentences
