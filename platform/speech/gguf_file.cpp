#include "platform/speech/gguf_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/speech/gguf_storage.h"

namespace speech {

GgufFile::Storage::~Storage() {
  if (mapping != nullptr) munmap(mapping, mapping_size);
}

std::uint64_t GgufTensorInfo::element_count() const {
  std::uint64_t count = 1;
  for (auto d : dims) count *= d;  // checked against overflow when the file was read
  return count;
}

std::optional<GgmlTypeSize> ggml_type_size(std::uint32_t type) {
  switch (static_cast<GgmlType>(type)) {
    case GgmlType::F32:
    case GgmlType::I32:
      return GgmlTypeSize{4, 1};
    case GgmlType::F16:
    case GgmlType::BF16:
    case GgmlType::I16:
      return GgmlTypeSize{2, 1};
    case GgmlType::I8:
      return GgmlTypeSize{1, 1};
    case GgmlType::I64:
    case GgmlType::F64:
      return GgmlTypeSize{8, 1};
    case GgmlType::Q4_0:
      return GgmlTypeSize{18, 32};
    case GgmlType::Q4_1:
      return GgmlTypeSize{20, 32};
    case GgmlType::Q5_0:
      return GgmlTypeSize{22, 32};
    case GgmlType::Q5_1:
      return GgmlTypeSize{24, 32};
    case GgmlType::Q8_0:
      return GgmlTypeSize{34, 32};
    case GgmlType::Q8_1:
      return GgmlTypeSize{36, 32};
  }
  return std::nullopt;
}

const GgufValue* GgufFile::find(std::string_view key) const {
  auto it = std::find_if(metadata_.begin(), metadata_.end(),
                         [&](const GgufKeyValue& kv) { return kv.key == key; });
  return it == metadata_.end() ? nullptr : &it->value;
}

const std::string* GgufFile::find_string(std::string_view key) const {
  const GgufValue* value = find(key);
  return value == nullptr ? nullptr : value->as_string();
}

const GgufTensorInfo* GgufFile::find_tensor(std::string_view name) const {
  auto it = std::find_if(tensors_.begin(), tensors_.end(),
                         [&](const GgufTensorInfo& t) { return t.name == name; });
  return it == tensors_.end() ? nullptr : &*it;
}

std::expected<std::span<const float>, GgufError> GgufFile::f32_tensor(std::string_view name) const {
  const GgufTensorInfo* info = find_tensor(name);
  if (info == nullptr) return std::unexpected(GgufError{fmt::format("no tensor {}", name)});
  if (info->type != static_cast<std::uint32_t>(GgmlType::F32)) {
    return std::unexpected(GgufError{fmt::format("tensor {} is not f32", name)});
  }
  // Offset and size were checked against the data section when the file was read, and
  // offsets are aligned to at least 4 bytes inside an aligned section.
  const std::byte* start = data_.data() + info->offset;
  if (reinterpret_cast<std::uintptr_t>(start) % alignof(float) != 0) {
    return std::unexpected(GgufError{fmt::format("tensor {} is not aligned", name)});
  }
  return std::span<const float>(reinterpret_cast<const float*>(start), info->element_count());
}

std::expected<GgufFile, GgufError> parse_gguf(std::span<const std::byte> bytes) {
  auto storage = std::make_shared<GgufFile::Storage>();
  // Copied into a buffer whose start is suitably aligned for floats.
  storage->copy.assign(bytes.begin(), bytes.end());
  storage->bytes = storage->copy;
  return parse_gguf_storage(std::move(storage));
}

std::expected<GgufFile, GgufError> open_gguf_file(const std::filesystem::path& path) {
  // Without blocking: opening a FIFO in the model's place would otherwise wait forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return std::unexpected(
        GgufError{fmt::format("cannot open the file: {}", std::strerror(errno))});
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(GgufError{"not a regular file"});
  }
  if (static_cast<std::uint64_t>(st.st_size) > kGgufMaxFileBytes) {
    ::close(fd);
    return std::unexpected(GgufError{"the file is too large"});
  }
  // Read into memory rather than mapped: a mapped file that someone shortens in place (a new
  // model copied over the one in use) would kill the program when a tensor is read.
  auto storage = std::make_shared<GgufFile::Storage>();
  const auto size = static_cast<std::size_t>(st.st_size);
  storage->copy.resize(size);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(fd, storage->copy.data() + filled, size - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(
          GgufError{fmt::format("cannot read the file: {}", std::strerror(error))});
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (filled != size) return std::unexpected(GgufError{"the file changed while it was read"});
  storage->bytes = storage->copy;
  return parse_gguf_storage(std::move(storage));
}

}  // namespace speech
