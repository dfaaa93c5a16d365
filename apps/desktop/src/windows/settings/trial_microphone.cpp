#include "apps/desktop/src/windows/settings/trial_microphone.h"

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
    if (pa_simple_read(stream, run.data(), run.size() * sizeof(float), &error) < 0) break;
    if (!runs->send(std::move(run))) break;
  }
  pa_simple_free(stream);
  runs->close_sender();
}

}  // namespace

std::expected<void, std::string> start_trial_microphone(
    std::shared_ptr<SampleRunChannel> runs, std::shared_ptr<const std::atomic<bool>> stop) {
  const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32LE, .rate = 48000, .channels = 1};
  // Small fragments, so that the trial hears the voice as it comes rather than in lumps.
  const pa_buffer_attr attr{.maxlength = static_cast<std::uint32_t>(-1),
                            .tlength = static_cast<std::uint32_t>(-1),
                            .prebuf = static_cast<std::uint32_t>(-1),
                            .minreq = static_cast<std::uint32_t>(-1),
                            .fragsize = kRunSamples * sizeof(float)};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Orvix", PA_STREAM_RECORD, nullptr, "voice trial",
                                    &spec, nullptr, &attr, &error);
  if (stream == nullptr) {
    return std::unexpected(std::string("cannot open the microphone: ") + pa_strerror(error));
  }
  try {
    std::thread([stream, runs = std::move(runs), stop = std::move(stop)] {
      pthread_setname_np(pthread_self(), "trial-mic");
      record(stream, runs, stop);
    }).detach();
  } catch (const std::system_error&) {
    pa_simple_free(stream);
    return std::unexpected(std::string("cannot start the microphone's thread"));
  }
  return {};
}

}  // namespace orvix_desktop::settings
