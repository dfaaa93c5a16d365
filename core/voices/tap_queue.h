// The call's voices as its recorder and its transcription take them: mono 48 kHz chunks, each
// subscriber's through a bounded queue of its own that the call's audio tap fills.
//
//   auto queue = std::make_shared<TapQueue>(kTapQueueChunks);
//   queue->try_push(TapChunk{samples, "bob"});   // any producer; never waits
//   while (auto chunk = queue->receive()) ...     // the one consumer, blocking
//   queue->close();                               // the consumer gets what is queued, then none
//
// Threads: any number of producers, one consumer.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/blocking_queue.h"

namespace orvix_core::voices {

// 2 s of one voice in 10 ms chunks; a subscriber further behind loses chunks.
inline constexpr std::size_t kTapQueueChunks = 200;
inline constexpr int kTapRate = 48000;

// One piece of one voice: mono 48 kHz samples, full scale 1.0; no speaker for the local
// microphone, the member's identity for a remote voice. `heard` is when its last sample was
// heard (the tap stamps a chunk that comes without one as it hands it over).
struct TapChunk {
  std::vector<float> samples;
  std::optional<std::string> speaker;
  std::optional<std::chrono::steady_clock::time_point> heard;
};

// A bounded queue of chunks: many producers that never wait, one consumer that may block.
// `try_push` drops a chunk that finds it full or closed; once closed, the consumer gets what is
// queued, then none.
using TapQueue = runtime::BlockingQueue<TapChunk>;

}  // namespace orvix_core::voices
