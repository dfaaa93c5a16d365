// One step of the Silero voice-activity network on a 32 ms frame, with the state a stream
// carries from frame to frame (the previous frame's tail and the LSTM's state).
//
// About 0.7 million multiply-adds per frame, run as vectors. A `SileroState` belongs to one
// stream and one thread at a time; the weights are shared read-only.
#pragma once

#include <array>
#include <span>

#include "platform/speech/silero_weights.h"

namespace speech {

struct SileroState {
  std::array<float, SileroWeights::kContext> context{};
  std::array<float, SileroWeights::kHidden> h{};
  std::array<float, SileroWeights::kHidden> c{};
};

// Takes 512 samples at 16 kHz and returns the speech probability of the frame.
[[nodiscard]] float silero_step(const SileroWeights& weights, SileroState& state,
                                std::span<const float, 512> frame);

}  // namespace speech
