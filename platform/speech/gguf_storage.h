// The bytes behind a `GgufFile`: either a private copy or a read-only file mapping.
// Internal to the GGUF reader.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/speech/gguf_file.h"

namespace speech {

struct GgufFile::Storage {
  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage();

  std::span<const std::byte> bytes;
  std::vector<std::byte> copy;  // owner when parsed from memory
  void* mapping = nullptr;      // owner when mapped from a file
  std::size_t mapping_size = 0;
};

[[nodiscard]] std::expected<GgufFile, GgufError> parse_gguf_storage(
    std::shared_ptr<const GgufFile::Storage> storage);

}  // namespace speech
