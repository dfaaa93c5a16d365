// The listening half of a speech session, the body of the thread "stt-listen": takes chunks
// from the input channel, keeps one state per voice (its 48 to 16 kHz decimator, its
// voice-activity stream, its segmenter), and puts every utterance on the queue. It forgets a
// voice 800 ms after its last chunk, and when the input ends it flushes every voice and
// closes the queue.
//
// Owns everything it is given; runs on "stt-listen" only.
#pragma once

#include <memory>

#include "platform/speech/engine.h"
#include "stt/chunk_channel.h"
#include "stt/clock.h"
#include "stt/utterance_queue.h"

namespace orvix_stt {

inline constexpr auto kListenWait = std::chrono::milliseconds(200);
inline constexpr auto kSweepInterval = std::chrono::milliseconds(200);
inline constexpr auto kVoiceSilence = std::chrono::milliseconds(800);
// Frames with a mean square below this (0.001 RMS) are silent and skip the model.
inline constexpr float kSilentMeanSquare = 1.0000001e-6f;

struct ListenContext {
  std::shared_ptr<ChunkChannel> input;
  SteadyTime base;
  std::shared_ptr<speech::Model> vad;
  std::shared_ptr<UtteranceQueue> queue;
  const SttClock* clock = nullptr;
};

// Returns when the input channel has ended.
void run_stt_listen(ListenContext context);

}  // namespace orvix_stt
