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

// The multiply-adds below run over adjacent outputs, which are independent, so the compiler
// turns them into vector instructions; each output still sums its terms in the order of a plain
// dot product, so the results are the same to the bit at every vector width. On x86-64 a wide
// variant is picked at load time where the processor has AVX2 (no fused multiply-adds: they would
// round differently).
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define ORVIX_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef ORVIX_WIDE_VECTORS
#define ORVIX_WIDE_VECTORS
#endif

constexpr int kMaxChannels = 2 * W::kBins;  // the widest row of outputs
constexpr int kMaxTimes = kFrames;

// acc[o] += row[o] * x over `n` outputs.
inline void add_scaled(float* __restrict acc, const float* __restrict row, float x, int n) {
  for (int o = 0; o < n; ++o) acc[o] += row[o] * x;
}

// Real and imaginary parts of every bin of every transform frame, then their magnitudes:
// [bins][frames].
ORVIX_WIDE_VECTORS
void stft_magnitudes(const float* basis, const float* padded, float* magnitude) {
  constexpr int kRow = 2 * W::kBins;
  float acc[kFrames][kRow] = {};
  for (int n = 0; n < W::kFftSize; ++n) {
    const float* row = basis + static_cast<std::size_t>(n) * kRow;
    for (int t = 0; t < kFrames; ++t) add_scaled(acc[t], row, padded[t * W::kHop + n], kRow);
  }
  for (int t = 0; t < kFrames; ++t) {
    for (int b = 0; b < W::kBins; ++b) {
      const float re = acc[t][b];
      const float im = acc[t][W::kBins + b];
      magnitude[b * kFrames + t] = std::sqrt(re * re + im * im);
    }
  }
}

// Conv1d with kernel 3 and padding 1, then ReLU. `in` is [in_channels][t_in], channel-major.
ORVIX_WIDE_VECTORS
int conv_relu(const SileroConv& conv, const float* in, int t_in, float* out) {
  const int t_out = (t_in + 2 - 3) / conv.stride + 1;
  const int n = conv.out_channels;
  float acc[kMaxTimes][kMaxChannels];
  for (int t = 0; t < t_out; ++t) std::copy(conv.bias.begin(), conv.bias.end(), acc[t]);
  for (int i = 0; i < conv.in_channels; ++i) {
    const float* x = in + static_cast<std::size_t>(i) * t_in;
    const float* k = conv.weight.data() + static_cast<std::size_t>(i) * 3 * n;
    for (int j = 0; j < 3; ++j) {
      for (int t = 0; t < t_out; ++t) {
        const int at = t * conv.stride - 1 + j;
        if (at >= 0 && at < t_in) add_scaled(acc[t], k + j * n, x[at], n);
      }
    }
  }
  for (int o = 0; o < n; ++o) {
    for (int t = 0; t < t_out; ++t) out[o * t_out + t] = std::max(acc[t][o], 0.0f);
  }
  return t_out;
}

// The LSTM's gate inputs: bias + weight_ih * x + weight_hh * h.
ORVIX_WIDE_VECTORS
void lstm_gates(const SileroWeights& w, const float* x, const float* h, float* gates) {
  constexpr int kGates = 4 * W::kHidden;
  std::copy(w.bias.begin(), w.bias.end(), gates);
  for (int j = 0; j < W::kHidden; ++j) {
    const float* __restrict wi = w.weight_ih.data() + static_cast<std::size_t>(j) * kGates;
    const float* __restrict wh = w.weight_hh.data() + static_cast<std::size_t>(j) * kGates;
    const float xj = x[j];
    const float hj = h[j];
    float* __restrict g = gates;
    for (int o = 0; o < kGates; ++o) g[o] += wi[o] * xj + wh[o] * hj;
  }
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
  stft_magnitudes(weights.stft_basis.data(), padded, magnitude);

  float a[128 * kFrames];
  float b[128 * kFrames];
  int t = conv_relu(weights.encoder[0], magnitude, kFrames, a);
  t = conv_relu(weights.encoder[1], a, t, b);
  t = conv_relu(weights.encoder[2], b, t, a);
  t = conv_relu(weights.encoder[3], a, t, b);
  // The encoder ends with a single time step of 128 features in `b`.

  float gates[4 * W::kHidden];
  lstm_gates(weights, b, state.h.data(), gates);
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
