/*
 * Reads the network's tensors from a GGUF file and rearranges them for the inference. Each tensor
 * is checked for presence, shape and finite values, and a failed check ends the load with an error
 * instead of partly filled weights. Matrices are then transposed so that all outputs of one input
 * lie side by side, the order in which the multiply-add loops walk them.
 */
#include "platform/speech/silero_weights.h"

#include <cmath>

#include <fmt/format.h>

namespace speech {
namespace {

// The dimensions are given innermost first, so an array laid out as [out][in][3] is asked for as
// {3, in, out}.
std::expected<std::vector<float>, GgufError> tensor(const GgufFile& file, const std::string& name,
                                                    std::vector<std::uint64_t> dims) {
  const GgufTensorInfo* info = file.find_tensor(name);
  if (info == nullptr) return std::unexpected(GgufError{fmt::format("no tensor {}", name)});
  if (info->dims != dims) {
    return std::unexpected(GgufError{fmt::format("tensor {} has the wrong shape", name)});
  }
  auto values = file.f32_tensor(name);
  if (!values) return std::unexpected(values.error());
  for (float v : *values) {
    // A NaN let through here could enter the LSTM state, which every later frame of a stream
    // builds on.
    if (!std::isfinite(v)) {
      return std::unexpected(
          GgufError{fmt::format("tensor {} holds a value that is not finite", name)});
    }
  }
  return std::vector<float>(values->begin(), values->end());
}

// A row-major [rows][cols] matrix as [cols][rows].
std::vector<float> transposed(const std::vector<float>& m, std::size_t rows, std::size_t cols) {
  std::vector<float> out(m.size());
  for (std::size_t r = 0; r < rows; ++r) {
    // With 2 rows and 3 columns, the element at r = 1, c = 0 moves from index 3 to index 1.
    for (std::size_t c = 0; c < cols; ++c) out[c * rows + r] = m[r * cols + c];
  }
  return out;
}

}  // namespace

std::expected<SileroWeights, GgufError> load_silero_weights(const GgufFile& file) {
  using W = SileroWeights;
  W w;
  auto basis = tensor(file, "stft.basis", {W::kFftSize, 1, 2 * W::kBins});
  if (!basis) return std::unexpected(basis.error());
  w.stft_basis = transposed(*basis, 2 * W::kBins, W::kFftSize);

  // Layer i maps channels[i] to channels[i + 1]. With the strides below, the 4 transform frames
  // become 4, 2, 1 and 1 time steps, so the LSTM gets a single step of 128 features.
  const int channels[5] = {W::kBins, 128, 64, 64, 128};
  const int strides[4] = {1, 2, 2, 1};
  for (int i = 0; i < 4; ++i) {
    SileroConv& conv = w.encoder[i];
    conv.in_channels = channels[i];
    conv.out_channels = channels[i + 1];
    conv.stride = strides[i];
    auto weight = tensor(file, fmt::format("encoder.{}.weight", i),
                         {3, std::uint64_t(conv.in_channels), std::uint64_t(conv.out_channels)});
    if (!weight) return std::unexpected(weight.error());
    auto bias = tensor(file, fmt::format("encoder.{}.bias", i), {std::uint64_t(conv.out_channels)});
    if (!bias) return std::unexpected(bias.error());
    // The file holds [out][in][3]: as [out][in * 3] that is [in * 3][out] transposed.
    conv.weight = transposed(*weight, conv.out_channels, std::size_t(conv.in_channels) * 3);
    conv.bias = std::move(*bias);
  }

  auto ih = tensor(file, "lstm.weight_ih", {W::kHidden, 4 * W::kHidden});
  auto hh = tensor(file, "lstm.weight_hh", {W::kHidden, 4 * W::kHidden});
  auto bias_ih = tensor(file, "lstm.bias_ih", {4 * W::kHidden});
  auto bias_hh = tensor(file, "lstm.bias_hh", {4 * W::kHidden});
  auto head = tensor(file, "head.weight", {1, W::kHidden, 1});
  auto head_bias = tensor(file, "head.bias", {1});
  // All six are checked before any is dereferenced; if several failed, the first in this order is
  // reported.
  for (const auto* t : {&ih, &hh, &bias_ih, &bias_hh, &head, &head_bias}) {
    if (!*t) return std::unexpected(t->error());
  }
  w.weight_ih = transposed(*ih, 4 * W::kHidden, W::kHidden);
  w.weight_hh = transposed(*hh, 4 * W::kHidden, W::kHidden);
  w.bias = std::move(*bias_ih);
  // Both biases are plain addends of the same gate inputs, so they are summed once here rather
  // than on each frame.
  for (std::size_t i = 0; i < w.bias.size(); ++i) w.bias[i] += (*bias_hh)[i];
  w.head_weight = std::move(*head);
  w.head_bias = (*head_bias)[0];
  return w;
}

}  // namespace speech
