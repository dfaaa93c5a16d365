/*
 * Records PulseAudio input on a detached thread and sends it run by run into the trial's channel.
 * The stream is opened on the caller's thread, so a failure to open comes back as an error; a
 * later read failure only ends the recording and closes the sending side.
 */
#include "apps/desktop/src/windows/settings/trial_microphone.h"

#include "apps/desktop/src/windows/settings/pulse_stream.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <system_error>
#include <thread>
#include <vector>

namespace orvix_desktop::settings {
namespace {

void record(pa_simple* stream, const std::shared_ptr<SampleRunChannel>& runs,
            const std::shared_ptr<const std::atomic<bool>>& stop) {
  int error = 0;
  while (!stop->load()) {
    std::vector<float> run(kRunSamples);
    // Blocks until the whole run is filled, so the stop flag is noticed between runs, not during
    // one.
    if (pa_simple_read(stream, run.data(), run.size() * sizeof(float), &error) < 0) break;
    if (!runs->send(std::move(run))) break;
  }
  pa_simple_free(stream);
  runs->close_sender();
}

}  // namespace

std::expected<void, std::string> start_trial_microphone(
    std::shared_ptr<SampleRunChannel> runs, std::shared_ptr<const std::atomic<bool>> stop) {
  static_assert(kRunSamples == kPulseRunSamples, "the trial reads the runs the stream gives");
  int error = 0;
  pa_simple* stream = open_pulse_stream(PA_STREAM_RECORD, std::nullopt, "voice trial", error);
  if (stream == nullptr) {
    return std::unexpected(std::string("cannot open the microphone: ") + pa_strerror(error));
  }
  try {
    std::thread([stream, runs = std::move(runs), stop = std::move(stop)] {
      pthread_setname_np(pthread_self(), "trial-mic");
      record(stream, runs, stop);
    }).detach();
  } catch (const std::system_error&) {
    // The thread never ran, so `record` will not free the stream; it has to be freed here.
    pa_simple_free(stream);
    return std::unexpected(std::string("cannot start the microphone's thread"));
  }
  return {};
}

}  // namespace orvix_desktop::settings
