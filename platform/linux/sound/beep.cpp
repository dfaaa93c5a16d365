/*
 * Synthesises a two-tone chime in memory and plays it through a blocking PulseAudio stream on a
 * background thread. play_beep goes to one static Player, whose atomic flag decides whether a new
 * thread starts. That thread opens the stream, writes the samples, waits until they have sounded
 * and then clears the flag, which lets a later call start the next chime.
 */
#include "platform/linux/sound/beep.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace orvix_linux::sound {
namespace {

constexpr std::uint32_t kRate = 48000;

// Two soft tones, 880 Hz then 1320 Hz, 90 ms each, faded in and out so that they do not click.
std::vector<std::int16_t> chime() {
  // At 48000 Hz a tone is 4320 samples and a fade 384 (8 ms), so the whole chime is 8640 samples,
  // or 180 ms.
  constexpr int kToneSamples = kRate * 90 / 1000;
  constexpr int kFade = kRate * 8 / 1000;
  std::vector<std::int16_t> samples;
  samples.reserve(2 * kToneSamples);
  for (const double hz : {880.0, 1320.0}) {
    for (int i = 0; i < kToneSamples; ++i) {
      double gain = 0.25;
      if (i < kFade) gain *= static_cast<double>(i) / kFade;
      if (kToneSamples - i < kFade) gain *= static_cast<double>(kToneSamples - i) / kFade;
      const double value = std::sin(2 * std::numbers::pi * hz * i / kRate) * gain;
      samples.push_back(static_cast<std::int16_t>(value * 32767));
    }
  }
  return samples;
}

void play_chime() {
  pthread_setname_np(pthread_self(), "orvix-beep");
  const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = kRate, .channels = 1};
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Orvix", PA_STREAM_PLAYBACK, nullptr, "notification",
                                    &spec, nullptr, nullptr, &error);
  if (!stream) {
    spdlog::debug("beep: {}", pa_strerror(error));
    return;
  }
  const auto samples = chime();
  // A write returns once the samples are queued; without the drain, freeing the stream would cut
  // off what has not sounded yet.
  if (pa_simple_write(stream, samples.data(), samples.size() * sizeof(std::int16_t), &error) < 0 ||
      pa_simple_drain(stream, &error) < 0) {
    spdlog::debug("beep: {}", pa_strerror(error));
  }
  pa_simple_free(stream);
}

// The one chime thread; joined before the process's static objects go.
class Player {
 public:
  ~Player() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
  }
  void play() {
    // The exchange tests and claims the flag in one step, so of two simultaneous calls one goes on
    // and the other returns.
    if (playing_.exchange(true)) return;
    std::lock_guard lock(mutex_);
    // Assigning to a std::thread that is still joinable terminates the process, so even a finished
    // thread is joined first.
    if (thread_.joinable()) thread_.join();  // the previous chime has ended (playing_ was false)
    thread_ = std::thread([this] {
      play_chime();
      playing_ = false;
    });
  }

 private:
  std::atomic<bool> playing_{false};
  std::mutex mutex_;
  std::thread thread_;  // guarded by mutex_
};

}  // namespace

void play_beep() {
  static Player player;
  player.play();
}

}  // namespace orvix_linux::sound
