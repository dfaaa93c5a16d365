// The weights of the Silero voice-activity model (version 6, 16 kHz branch) as read from our
// GGUF file (architecture "silero-vad"), checked for shape. Immutable once loaded; shared
// between threads by every stream of one model.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/speech/gguf_file.h"

namespace speech {

// The weights are kept input-major: the inference adds one input's contribution to all outputs
// at once (adjacent outputs are adjacent floats, so the adds run as vectors).
struct SileroConv {
  int in_channels = 0;
  int out_channels = 0;
  int stride = 1;
  std::vector<float> weight;  // [in][3][out]
  std::vector<float> bias;    // [out]
};

struct SileroWeights {
  static constexpr int kContext = 64;   // samples of the previous frame put in front
  static constexpr int kFftSize = 256;  // window of the short-time transform
  static constexpr int kHop = 128;
  static constexpr int kBins = 129;    // kFftSize / 2 + 1
  static constexpr int kHidden = 128;  // LSTM width

  // [kFftSize][2 * kBins]: for each sample, the real parts of the bins, then the imaginary ones
  std::vector<float> stft_basis;
  SileroConv encoder[4];
  std::vector<float> weight_ih;    // [kHidden][4 * kHidden], gates in the order i, f, g, o
  std::vector<float> weight_hh;    // [kHidden][4 * kHidden]
  std::vector<float> bias;         // [4 * kHidden]: both LSTM biases summed
  std::vector<float> head_weight;  // [kHidden]
  float head_bias = 0;
};

[[nodiscard]] std::expected<SileroWeights, GgufError> load_silero_weights(const GgufFile& file);

}  // namespace speech
