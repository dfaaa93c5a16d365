#include "loaders/pulse/pulse_library.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loaders/testing/library_in_process.h"

namespace orvix_pulse {
namespace {

using orvix_testing::library_in_process;

// From a process that has not opened PulseAudio yet: the first call opens both libraries, and a
// short tone plays through the session's sound server the way the chime does. Gives 0, or the
// step that went wrong.
int first_sound() {
  if (library().loaded() || library_in_process("libpulse")) return 1;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr || !library().loaded() || !library_in_process("libpulse.so") ||
      !library_in_process("libpulse-simple.so")) {
    return 2;
  }
  pa_mainloop_free(loop);
  if (std::strcmp(pa_strerror(PA_ERR_ACCESS), "Access denied") != 0) return 3;

  const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = 48000, .channels = 1};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Orvix test", PA_STREAM_PLAYBACK, nullptr, "tone",
                                    &spec, nullptr, nullptr, &error);
  if (stream == nullptr) return 4;
  std::vector<std::int16_t> tone(480);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 24) % 2 ? 8000 : -8000;
  if (pa_simple_write(stream, tone.data(), tone.size() * sizeof(std::int16_t), &error) < 0 ||
      pa_simple_drain(stream, &error) < 0) {
    return 5;
  }
  pa_simple_free(stream);
  return 0;
}

// In a process of its own, so that no earlier test has opened PulseAudio yet.
TEST(PulseLibrary, IsLoadedByTheFirstCallAndPlaysSound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_sound()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix_pulse
