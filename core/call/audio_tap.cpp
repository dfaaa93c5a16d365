/*
 * Fans audio chunks out to subscriber queues and converts samples to the tap's format. A
 * microphone frame is first checked against the subscriber count, then converted, then broadcast
 * without waiting for the lock. One mutex guards both the subscriber list and the id counter.
 */
#include "core/call/audio_tap.h"

namespace orvix_core::call {
namespace {

// Dividing by 2^15 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
constexpr float kFullScale = 1.0f / 32768.0f;

}  // namespace

std::uint64_t AudioTap::add(std::shared_ptr<TapQueue> queue) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = ++last_id_;
  subscribers_.emplace_back(id, std::move(queue));
  return id;
}

bool AudioTap::remove(std::uint64_t id) {
  std::vector<std::shared_ptr<TapQueue>> removed;
  bool empty = false;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(subscribers_, [&](auto& entry) {
      if (entry.first != id) return false;
      removed.push_back(std::move(entry.second));
      return true;
    });
    empty = subscribers_.empty();
  }
  // Closed after the lock is released, so that closing does not make the capture thread find the
  // tap busy and lose a frame.
  for (auto& queue : removed) queue->close();
  return empty;
}

bool AudioTap::broadcast(TapChunk chunk, bool wait) {
  // Stamped before the lock: a wait for it must not make the chunk seem heard later.
  if (!chunk.heard) chunk.heard = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_, std::defer_lock);
  if (wait) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return false;
  }
  // Also guards the back() below, which needs at least one entry. The push results are dropped, so
  // true means the chunk was offered, not that a queue took it.
  if (subscribers_.empty()) return false;
  // With three subscribers the first two get copies and the third the chunk itself, which saves
  // one copy of the samples.
  for (std::size_t i = 0; i + 1 < subscribers_.size(); ++i) {
    (void)subscribers_[i].second->try_push(chunk);
  }
  (void)subscribers_.back().second->try_push(std::move(chunk));
  return true;
}

std::size_t AudioTap::subscriber_count() {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

std::optional<std::size_t> AudioTap::subscriber_count_nowait() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return subscribers_.size();
}

std::vector<float> capture_frame_to_tap(std::span<const float> samples,
                                        std::int32_t sample_rate_hz) {
  if (sample_rate_hz == kTapRate || sample_rate_hz <= 0) {
    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] * kFullScale;
    return out;
  }
  const auto rate = static_cast<std::uint64_t>(sample_rate_hz);
  // Multiplied in 64 bits before dividing, which rounds down: 441 frames at 44100 Hz give 480
  // samples.
  const std::uint64_t n_out = samples.size() * std::uint64_t{kTapRate} / rate;
  std::vector<float> out(n_out);
  if (samples.empty()) return out;
  const float step = static_cast<float>(sample_rate_hz) / static_cast<float>(kTapRate);
  const std::size_t last = samples.size() - 1;
  for (std::size_t i = 0; i < n_out; ++i) {
    const float position = step * static_cast<float>(i);
    auto here = static_cast<std::size_t>(position);
    // Near the end the position can pass the last input sample. With 441 frames at 44100 Hz,
    // output 479 lies at about 440.08, so both neighbours become sample 440 and its value is held.
    if (here > last) here = last;
    const std::size_t next = here + 1 > last ? here : here + 1;
    const float f = position - static_cast<float>(here);
    // Weights the neighbours by distance: at 44100 Hz output 1 lies at 0.91875, so it takes about
    // 92% of sample 1 and 8% of sample 0.
    out[i] = (f * samples[next] + (1.0f - f) * samples[here]) * kFullScale;
  }
  return out;
}

std::vector<float> remote_samples_to_tap(std::span<const std::int16_t> samples) {
  std::vector<float> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] * kFullScale;
  return out;
}

// Capture thread: no allocation beyond the chunk, no waiting lock, no logging.
void on_audio_tap_samples(AudioTap& sink, const float* samples, std::uint64_t num_frames,
                          std::int32_t sample_rate_hz) {
  if (samples == nullptr || num_frames == 0) return;
  auto listening = sink.subscriber_count_nowait();
  // A busy lock counts as nobody listening. Leaving here avoids the conversion and its allocation;
  // the broadcast checks again, since the list may change in between.
  if (!listening || *listening == 0) return;
  TapChunk chunk{capture_frame_to_tap({samples, num_frames}, sample_rate_hz), std::nullopt};
  (void)sink.broadcast(std::move(chunk), false);
}

}  // namespace orvix_core::call
