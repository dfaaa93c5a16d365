/*
 * Builds a GGUF file in memory and can save it to disk. The add calls only collect copies of
 * metadata and tensors; bytes() then lays out the header, the metadata, the tensor infos and the
 * padded tensor data in one pass over a growing buffer. write() calls bytes() and saves the
 * result. Both are const, so a writer can be added to and written again.
 */
#include "platform/speech/gguf_writer.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

namespace speech {
namespace {

class Output {
 public:
  template <typename T>
  void put(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    auto start = bytes_.size();
    bytes_.resize(start + sizeof(T));
    std::memcpy(bytes_.data() + start, &v, sizeof(T));
  }

  void put_string(const std::string& text) {
    put<std::uint64_t>(text.size());
    auto start = bytes_.size();
    bytes_.resize(start + text.size());
    std::memcpy(bytes_.data() + start, text.data(), text.size());
  }

  void pad_to(std::size_t alignment) {
    while (bytes_.size() % alignment != 0) bytes_.push_back(std::byte{0});
  }

  void put_value(const GgufValue& value) {
    std::visit(
        [this](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            put_string(v);
          } else if constexpr (std::is_same_v<T, GgufArray>) {
            put<std::uint32_t>(static_cast<std::uint32_t>(v.type));
            // The count is taken from items, so it agrees with the number of elements that follow.
            put<std::uint64_t>(v.items.size());
            for (const auto& item : v.items) put_value(item);
          } else if constexpr (std::is_same_v<T, bool>) {
            put<std::uint8_t>(v ? 1 : 0);
          } else {
            put<T>(v);
          }
        },
        value.value);
  }

  std::vector<std::byte> take() { return std::move(bytes_); }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::byte> bytes_;
};

}  // namespace

void GgufWriter::add(std::string key, GgufValue value) {
  metadata_.push_back(GgufKeyValue{std::move(key), std::move(value)});
}

void GgufWriter::add_f32_tensor(std::string name, std::vector<std::uint64_t> dims,
                                std::span<const float> values) {
  tensors_.push_back(Tensor{std::move(name), std::move(dims), {values.begin(), values.end()}});
}

std::vector<std::byte> GgufWriter::bytes() const {
  Output out;
  out.put<std::uint32_t>(kGgufMagic);
  out.put<std::uint32_t>(version_);
  // The tensor count comes before the metadata count, although the metadata itself is written
  // first.
  out.put<std::uint64_t>(tensors_.size());
  out.put<std::uint64_t>(metadata_.size());
  for (const auto& kv : metadata_) {
    out.put_string(kv.key);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(kv.value.type()));
    out.put_value(kv.value);
  }
  std::uint64_t offset = 0;
  for (const auto& tensor : tensors_) {
    out.put_string(tensor.name);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(tensor.dims.size()));
    for (auto d : tensor.dims) out.put<std::uint64_t>(d);
    out.put<std::uint32_t>(static_cast<std::uint32_t>(GgmlType::F32));
    out.put<std::uint64_t>(offset);
    std::uint64_t size = tensor.values.size() * sizeof(float);
    // Offsets count from the start of the data section and must match the padding written below: 5
    // floats take 20 bytes, (20 + 31) / 32 * 32 gives 32, so the next tensor starts at 32.
    offset += (size + kGgufDefaultAlignment - 1) / kGgufDefaultAlignment * kGgufDefaultAlignment;
  }
  // The reader looks for the data at the next multiple of the alignment after the last tensor
  // info.
  out.pad_to(kGgufDefaultAlignment);
  for (const auto& tensor : tensors_) {
    for (float v : tensor.values) out.put<float>(v);
    out.pad_to(kGgufDefaultAlignment);
  }
  return out.take();
}

std::expected<void, GgufError> GgufWriter::write(const std::filesystem::path& path) const {
  auto data = bytes();
  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    // Closing flushes what is still buffered, so the stream is tested only afterwards; a failed
    // open or write shows up in the same test.
    file.close();
    if (!file)
      return std::unexpected(GgufError{fmt::format("cannot write {}", temporary.string())});
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // Reuses error, so the outcome of the rename is gone by the time the message is built; it
    // names only the path.
    std::filesystem::remove(temporary, error);
    return std::unexpected(GgufError{fmt::format("cannot write {}", path.string())});
  }
  return {};
}

}  // namespace speech
