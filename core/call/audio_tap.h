// The call's voices for the on-device transcription: `AudioTap` hands every chunk of the local
// microphone (after its processing) and of each remote member's audio to its subscribers, each
// through its own bounded queue (`TapQueue`, core/voices/tap_queue.h).
//
//   auto queue = std::make_shared<TapQueue>(kTapQueueChunks);
//   const auto id = tap->add(queue);
//   tap->broadcast(TapChunk{samples, "bob"}, /*wait=*/true);   // a remote feed task
//   while (auto chunk = queue->receive()) ...                    // the feed thread, blocking
//   tap->remove(id);                                             // closes the queue
//
// Threads: any. The capture thread only tries the tap's lock (`wait` false) and drops its frame
// when it is busy; remote feeds wait for it. Pushing never waits: a full or closed queue loses
// that chunk and its subscriber stays listed. Owned jointly by the call's state, the
// microphone path's tap (mic_sink.h) and every subscription.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/voices/tap_queue.h"

namespace orvix_core::call {

using voices::kTapQueueChunks;
using voices::kTapRate;
using voices::TapChunk;
using voices::TapQueue;

class AudioTap {
 public:
  AudioTap() = default;
  AudioTap(const AudioTap&) = delete;
  AudioTap& operator=(const AudioTap&) = delete;

  // Lists `queue` as a new subscriber; returns its id (never used twice by this tap).
  std::uint64_t add(std::shared_ptr<TapQueue> queue);
  // Removes every entry with `id` and closes their queues; true when no subscriber is left.
  bool remove(std::uint64_t id);
  // Hands `chunk` to every subscriber in order (a copy each, the last one the chunk itself),
  // stamped with the time now when it has no `heard` time. Without `wait` a busy lock drops
  // the chunk. False when nobody got it.
  bool broadcast(TapChunk chunk, bool wait);
  [[nodiscard]] std::size_t subscriber_count();
  // The count, or none when the lock is busy (the capture thread's look).
  [[nodiscard]] std::optional<std::size_t> subscriber_count_nowait();

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<TapQueue>>> subscribers_;  // by mutex_
  std::uint64_t last_id_ = 0;                                                     // by mutex_
};

// One capture frame (16-bit range floats, first channel) as a 48 kHz chunk at full scale 1.0.
// A rate of 48000, or of 0 or below, keeps the samples; any other rate is interpolated
// linearly to floor(frames * 48000 / rate) samples.
[[nodiscard]] std::vector<float> capture_frame_to_tap(std::span<const float> samples,
                                                      std::int32_t sample_rate_hz);

// Remote audio (signed 16-bit) at full scale 1.0: -32768 becomes -1.0.
[[nodiscard]] std::vector<float> remote_samples_to_tap(std::span<const std::int16_t> samples);

// One processed microphone frame of the call whose microphone is on (mic_sink.h), broadcast to
// `sink`'s subscribers. Capture thread: no waiting lock, no logging; one allocation per frame.
void on_audio_tap_samples(AudioTap& sink, const float* samples, std::uint64_t num_frames,
                          std::int32_t sample_rate_hz);

}  // namespace orvix_core::call
