// The camera's problems as the call shows them: the program's sentences, never the device's
// texts; other problems pass unchanged.
#include "apps/desktop/src/services/sentences/device_sentences.h"

#include <gtest/gtest.h>

namespace orvix_desktop::sentences {
namespace {

TEST(DeviceSentences, CameraProblemsBecomeSentences) {
  const struct {
    const char* message;
    std::string_view shown;
  } rows[] = {
      {"camera: no camera found", kNoCamera},
      {"camera: the camera is in use by another app", kCameraBusy},
      {"camera: camera access is off. Allow Orvix to use the camera in your system settings",
       kCameraAccessOff},
      {"camera: the camera was disconnected", kCameraDisconnected},
      {"camera: open the camera: Input/output error", kCameraFailed},
      {"camera: the camera sent no picture in 10s", kCameraFailed},
      {"screen share: the display went away", "screen share: the display went away"},
      {"Your microphone couldn't be opened.", "Your microphone couldn't be opened."},
  };
  for (const auto& row : rows) EXPECT_EQ(media_problem_sentence(row.message), row.shown) << row.message;
}

}  // namespace
}  // namespace orvix_desktop::sentences
