// Writes GGUF files: metadata and F32 tensors, format version 3 (or 2 on request).
//
// Used for the engine's own small model files (the recogniser wrapper, converted weights) and
// by tests that need well-formed and damaged files. Single-threaded value type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/speech/gguf_file.h"
#include "platform/speech/gguf_value.h"

namespace speech {

class GgufWriter {
 public:
  explicit GgufWriter(std::uint32_t version = 3) : version_(version) {}

  void add(std::string key, GgufValue value);
  // `dims` innermost first, as the format stores them.
  void add_f32_tensor(std::string name, std::vector<std::uint64_t> dims,
                      std::span<const float> values);

  [[nodiscard]] std::vector<std::byte> bytes() const;
  // Writes through a temporary file in the same folder that is then renamed over `path`.
  [[nodiscard]] std::expected<void, GgufError> write(const std::filesystem::path& path) const;

 private:
  struct Tensor {
    std::string name;
    std::vector<std::uint64_t> dims;
    std::vector<float> values;
  };

  std::uint32_t version_;
  std::vector<GgufKeyValue> metadata_;
  std::vector<Tensor> tensors_;
};

}  // namespace speech
