// A parsed GGUF file: its metadata, its tensor infos and a view of its tensor data.
//
// `parse_gguf` reads the format's versions 2 and 3 from bytes in memory; `open_gguf_file` reads
// a file into memory and parses it, so a file changed later cannot touch what was read. Every
// count, length, size and offset is checked against the bytes that are really there before it is
// used, so a damaged or hostile file yields an error, never a crash or a huge allocation. A
// `GgufFile` is immutable; it keeps its bytes alive and may be shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/gguf_value.h"

namespace speech {

inline constexpr std::uint32_t kGgufMagic = 0x46554747;  // "GGUF" read little-endian
inline constexpr std::uint32_t kGgufDefaultAlignment = 32;
inline constexpr std::uint32_t kGgufMaxDims = 4;
// Limits on what one file may declare; real speech models stay far below them.
inline constexpr std::size_t kGgufMaxStringBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kGgufMaxKeyBytes = 64 * 1024;
inline constexpr std::uint64_t kGgufMaxDecodedArrayItems = 65536;
inline constexpr int kGgufMaxArrayDepth = 3;
inline constexpr std::uint64_t kGgufMaxFileBytes = std::uint64_t{4} << 30;

// Tensor element types as the format numbers them (only the ones the reader can size).
enum class GgmlType : std::uint32_t {
  F32 = 0,
  F16 = 1,
  Q4_0 = 2,
  Q4_1 = 3,
  Q5_0 = 6,
  Q5_1 = 7,
  Q8_0 = 8,
  Q8_1 = 9,
  I8 = 24,
  I16 = 25,
  I32 = 26,
  I64 = 27,
  F64 = 28,
  BF16 = 30,
};

struct GgufTensorInfo {
  std::string name;
  std::vector<std::uint64_t> dims;  // innermost first, as in the file
  std::uint32_t type = 0;
  std::uint64_t offset = 0;  // from the start of the data section
  // Bytes the tensor takes; none for an element type the reader does not know.
  std::optional<std::uint64_t> byte_size;

  [[nodiscard]] std::uint64_t element_count() const;
};

struct GgufError {
  std::string message;  // short lower-case sentence
};

class GgufFile {
 public:
  struct Storage;

  [[nodiscard]] std::uint32_t version() const { return version_; }
  [[nodiscard]] std::uint32_t alignment() const { return alignment_; }
  [[nodiscard]] const std::vector<GgufKeyValue>& metadata() const { return metadata_; }
  [[nodiscard]] const std::vector<GgufTensorInfo>& tensors() const { return tensors_; }

  [[nodiscard]] const GgufValue* find(std::string_view key) const;
  [[nodiscard]] const std::string* find_string(std::string_view key) const;
  [[nodiscard]] const GgufTensorInfo* find_tensor(std::string_view name) const;

  // The values of an F32 tensor; an error for other types or a missing tensor.
  [[nodiscard]] std::expected<std::span<const float>, GgufError> f32_tensor(
      std::string_view name) const;

 private:
  friend std::expected<GgufFile, GgufError> parse_gguf_storage(std::shared_ptr<const Storage>);

  std::shared_ptr<const Storage> storage_;
  std::span<const std::byte> data_;  // the data section
  std::uint32_t version_ = 0;
  std::uint32_t alignment_ = kGgufDefaultAlignment;
  std::vector<GgufKeyValue> metadata_;
  std::vector<GgufTensorInfo> tensors_;
};

// Parses a copy of the bytes.
[[nodiscard]] std::expected<GgufFile, GgufError> parse_gguf(std::span<const std::byte> bytes);
// Reads the file into memory and parses it. Refuses, without blocking, anything that is not a
// regular file, and files larger than `kGgufMaxFileBytes`.
[[nodiscard]] std::expected<GgufFile, GgufError> open_gguf_file(const std::filesystem::path& path);

// Bytes per block and elements per block of a tensor type; none for an unknown type.
struct GgmlTypeSize {
  std::uint64_t block_bytes;
  std::uint64_t block_elements;
};
[[nodiscard]] std::optional<GgmlTypeSize> ggml_type_size(std::uint32_t type);

}  // namespace speech
