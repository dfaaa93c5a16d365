#include "platform/speech/silero_network.h"

#include <algorithm>
#include <cmath>

namespace speech {
namespace {

using W = SileroWeights;

constexpr int kInput = W::kContext + 512;                       // 576 samples with the context
constexpr int kPadded = kInput + W::kContext;                   // reflected on the right by 64
constexpr int kFrames = (kPadded - W::kFftSize) / W::kHop + 1;  // 4 transform frames

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Conv1d with kernel 3 and padding 1, then ReLU. `in` is [in_channels][t_in], channel-major.
int conv_relu(const SileroConv& conv, const float* in, int t_in, float* out) {
  const int t_out = (t_in + 2 - 3) / conv.stride + 1;
  for (int o = 0; o < conv.out_channels; ++o) {
    const float* w = conv.weight.data() + static_cast<std::size_t>(o) * conv.in_channels * 3;
    for (int t = 0; t < t_out; ++t) {
      float sum = conv.bias[o];
      const int start = t * conv.stride - 1;
      for (int i = 0; i < conv.in_channels; ++i) {
        const float* x = in + static_cast<std::size_t>(i) * t_in;
        const float* k = w + i * 3;
        for (int j = 0; j < 3; ++j) {
          const int at = start + j;
          if (at >= 0 && at < t_in) sum += k[j] * x[at];
        }
      }
      out[o * t_out + t] = std::max(sum, 0.0f);
    }
  }
  return t_out;
}

}  // namespace

float silero_step(const SileroWeights& weights, SileroState& state,
                  std::span<const float, 512> frame) {
  // The previous frame's last 64 samples, this frame, then a reflection of its end.
  float padded[kPadded];
  std::copy(state.context.begin(), state.context.end(), padded);
  std::copy(frame.begin(), frame.end(), padded + W::kContext);
  for (int i = 0; i < W::kContext; ++i) padded[kInput + i] = padded[kInput - 2 - i];
  std::copy(frame.end() - W::kContext, frame.end(), state.context.begin());

  // Magnitudes of the short-time transform: [bins][frames].
  float magnitude[W::kBins * kFrames];
  for (int t = 0; t < kFrames; ++t) {
    const float* x = padded + t * W::kHop;
    for (int b = 0; b < W::kBins; ++b) {
      const float* re = weights.stft_basis.data() + static_cast<std::size_t>(b) * W::kFftSize;
      const float* im = re + static_cast<std::size_t>(W::kBins) * W::kFftSize;
      float sr = 0;
      float si = 0;
      for (int n = 0; n < W::kFftSize; ++n) {
        sr += re[n] * x[n];
        si += im[n] * x[n];
      }
      magnitude[b * kFrames + t] = std::sqrt(sr * sr + si * si);
    }
  }

  float a[128 * kFrames];
  float b[128 * kFrames];
  int t = conv_relu(weights.encoder[0], magnitude, kFrames, a);
  t = conv_relu(weights.encoder[1], a, t, b);
  t = conv_relu(weights.encoder[2], b, t, a);
  t = conv_relu(weights.encoder[3], a, t, b);
  // The encoder ends with a single time step of 128 features in `b`.

  float gates[4 * W::kHidden];
  for (int g = 0; g < 4 * W::kHidden; ++g) {
    const float* wi = weights.weight_ih.data() + static_cast<std::size_t>(g) * W::kHidden;
    const float* wh = weights.weight_hh.data() + static_cast<std::size_t>(g) * W::kHidden;
    float sum = weights.bias[g];
    for (int j = 0; j < W::kHidden; ++j) sum += wi[j] * b[j] + wh[j] * state.h[j];
    gates[g] = sum;
  }
  float out = weights.head_bias;
  for (int j = 0; j < W::kHidden; ++j) {
    const float in_gate = sigmoid(gates[j]);
    const float forget_gate = sigmoid(gates[W::kHidden + j]);
    const float cell = std::tanh(gates[2 * W::kHidden + j]);
    const float out_gate = sigmoid(gates[3 * W::kHidden + j]);
    state.c[j] = forget_gate * state.c[j] + in_gate * cell;
    state.h[j] = out_gate * std::tanh(state.c[j]);
    out += weights.head_weight[j] * std::max(state.h[j], 0.0f);
  }
  return sigmoid(out);
}

}  // namespace speech
