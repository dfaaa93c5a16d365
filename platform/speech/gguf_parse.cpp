// The GGUF parser: header, metadata, tensor infos and the data section's bounds.
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/speech/gguf_file.h"
#include "platform/speech/gguf_storage.h"

namespace speech {
namespace {

// Cursor::read copies file bytes straight into integers and floats without swapping them, so on a
// big-endian machine every count and offset would come out reversed.
static_assert(std::endian::native == std::endian::little, "GGUF is read as little-endian");

std::unexpected<GgufError> fail(std::string message) {
  return std::unexpected(GgufError{std::move(message)});
}

// A cursor over the file's bytes that never reads past the end.
class Cursor {
 public:
  explicit Cursor(std::span<const std::byte> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t position() const { return position_; }
  // Cannot wrap below zero: read, skip and string each compare with this before they move, so
  // position_ stays at or below the size.
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }

  template <typename T>
  [[nodiscard]] bool read(T& out) {
    if (remaining() < sizeof(T)) return false;
    // Fields are packed with no padding, so a number may start at any address; memcpy avoids a
    // misaligned load. A failed read leaves both out and the position as they were.
    std::memcpy(&out, bytes_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    return true;
  }

  [[nodiscard]] bool skip(std::uint64_t count) {
    // Compared as 64 bits before the cast, so a huge count is refused, not cut down to a small
    // one.
    if (count > remaining()) return false;
    position_ += static_cast<std::size_t>(count);
    return true;
  }

  // A string: 64-bit length, then that many bytes (not terminated).
  [[nodiscard]] std::expected<std::string_view, GgufError> string(std::size_t limit) {
    std::uint64_t length = 0;
    if (!read(length)) return fail("truncated string length");
    // By now the cursor has passed the length field, so a failure here can't be retried and the
    // parse has to be given up. Zero length is accepted and gives an empty view; callers that need
    // text check for it themselves.
    if (length > remaining()) return fail("string runs past the end of the file");
    if (length > limit) return fail("string too long");
    // The view points into the file's bytes, so it stays valid only while the storage lives.
    std::string_view text(reinterpret_cast<const char*>(bytes_.data() + position_),
                          static_cast<std::size_t>(length));
    position_ += static_cast<std::size_t>(length);
    return text;
  }

 private:
  std::span<const std::byte> bytes_;
  std::size_t position_ = 0;
};

// The smallest number of bytes one element can take: exact for scalars, a lower bound for strings
// and arrays. read_array divides by it.
std::size_t scalar_size(GgufType type) {
  switch (type) {
    case GgufType::U8:
    case GgufType::I8:
    case GgufType::Bool:
      return 1;
    case GgufType::U16:
    case GgufType::I16:
      return 2;
    case GgufType::U32:
    case GgufType::I32:
    case GgufType::F32:
      return 4;
    case GgufType::U64:
    case GgufType::I64:
    case GgufType::F64:
      return 8;
    case GgufType::String:
      return 8;  // at least its length field
    case GgufType::Array:
      return 12;  // at least its type and count
  }
  return 0;
}

// Declared ahead because read_array and read_value call each other for nested arrays.
std::expected<GgufValue, GgufError> read_value(Cursor& cursor, std::uint32_t raw_type, int depth,
                                               bool keep);

template <typename T>
std::expected<GgufValue, GgufError> read_scalar(Cursor& cursor) {
  // T must be exactly one of the variant's alternatives: it decides which one is set, and
  // GgufValue::type() is derived from that index.
  T v{};
  if (!cursor.read(v)) return fail("truncated value");
  return GgufValue{v};
}

std::expected<GgufValue, GgufError> read_array(Cursor& cursor, int depth, bool keep) {
  // Bounds the recursion on input the file controls. A top-level array has depth 0, so with a
  // limit of 3 depths 0, 1 and 2 pass and a fourth level is refused.
  if (depth >= kGgufMaxArrayDepth) return fail("arrays nested too deeply");
  std::uint32_t raw_type = 0;
  std::uint64_t count = 0;
  if (!cursor.read(raw_type) || !cursor.read(count)) return fail("truncated array header");
  // The type numbers run from 0 to 12 without gaps, so one comparison covers them. It must come
  // before scalar_size, whose 0 for an unknown type would be a divisor below.
  if (raw_type > static_cast<std::uint32_t>(GgufType::F64)) return fail("unknown array type");
  auto type = static_cast<GgufType>(raw_type);
  // Each element takes at least this many bytes: an impossible count fails before any loop.
  if (count > cursor.remaining() / scalar_size(type))
    return fail("array runs past the end of the file");
  GgufArray array{.type = type, .count = count, .items = {}};
  // An array of 65536 items is decoded, one of 65537 keeps only its type and count. Inside an
  // array that isn't decoded, nothing is.
  array.decoded = keep && count <= kGgufMaxDecodedArrayItems;
  if (array.decoded) array.items.reserve(static_cast<std::size_t>(count));
  if (type != GgufType::String && type != GgufType::Array) {
    if (!array.decoded) {
      // Fixed-size elements are passed over in one step, without looking at their values. The
      // product can't overflow, since count was held to remaining / size above.
      if (!cursor.skip(count * scalar_size(type)))
        return fail("array runs past the end of the file");
      return GgufValue{std::move(array)};
    }
  }
  // Strings and nested arrays are walked even when they aren't kept, because only their own length
  // fields tell where the next element starts.
  for (std::uint64_t i = 0; i < count; ++i) {
    auto item = read_value(cursor, raw_type, depth + 1, array.decoded);
    if (!item) return std::unexpected(item.error());
    if (array.decoded) array.items.push_back(std::move(*item));
  }
  return GgufValue{std::move(array)};
}

std::expected<GgufValue, GgufError> read_value(Cursor& cursor, std::uint32_t raw_type, int depth,
                                               bool keep) {
  // The number comes from the file and may match no enumerator; it then leaves the switch and ends
  // in the error below.
  switch (static_cast<GgufType>(raw_type)) {
    case GgufType::U8:
      return read_scalar<std::uint8_t>(cursor);
    case GgufType::I8:
      return read_scalar<std::int8_t>(cursor);
    case GgufType::U16:
      return read_scalar<std::uint16_t>(cursor);
    case GgufType::I16:
      return read_scalar<std::int16_t>(cursor);
    case GgufType::U32:
      return read_scalar<std::uint32_t>(cursor);
    case GgufType::I32:
      return read_scalar<std::int32_t>(cursor);
    case GgufType::F32:
      return read_scalar<float>(cursor);
    case GgufType::U64:
      return read_scalar<std::uint64_t>(cursor);
    case GgufType::I64:
      return read_scalar<std::int64_t>(cursor);
    case GgufType::F64:
      return read_scalar<double>(cursor);
    case GgufType::Bool: {
      std::uint8_t v = 0;
      if (!cursor.read(v)) return fail("truncated value");
      if (v > 1) return fail("bad boolean value");
      return GgufValue{v == 1};
    }
    case GgufType::String: {
      auto text = cursor.string(kGgufMaxStringBytes);
      if (!text) return std::unexpected(text.error());
      // The cursor has already moved past the text, so only the copy is saved; read_array drops
      // this empty placeholder.
      if (!keep) return GgufValue{std::string()};
      return GgufValue{std::string(*text)};
    }
    case GgufType::Array:
      return read_array(cursor, depth, keep);
  }
  return fail("unknown value type");
}

// Returns false on overflow. The factors are taken by value, so out may be the same variable as
// one of them, as in the running product of dimensions.
bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

}  // namespace

// Works strictly front to back, since each part's position is known only once the one before has
// been read. The caller must have set storage->bytes.
std::expected<GgufFile, GgufError> parse_gguf_storage(
    std::shared_ptr<const GgufFile::Storage> storage) {
  Cursor cursor(storage->bytes);
  std::uint32_t magic = 0;
  std::uint32_t version = 0;
  std::uint64_t tensor_count = 0;
  std::uint64_t kv_count = 0;
  if (!cursor.read(magic) || magic != kGgufMagic) return fail("not a GGUF file");
  if (!cursor.read(version)) return fail("truncated header");
  if (version != 2 && version != 3)
    return fail(fmt::format("unsupported GGUF version {}", version));
  if (!cursor.read(tensor_count) || !cursor.read(kv_count)) return fail("truncated header");
  // A key-value pair takes at least 13 bytes, a tensor info at least 32.
  if (kv_count > cursor.remaining() / 13) return fail("metadata count exceeds the file");
  // The 32 is 8 for the name length, 4 for the dimension count, 8 for one dimension, 4 for the
  // type and 8 for the offset; the 13 is 8 for the key length, 4 for the type and 1 for the
  // smallest value. Both limits come before the reserve calls that use these counts.
  if (tensor_count > cursor.remaining() / 32) return fail("tensor count exceeds the file");

  GgufFile file;
  file.storage_ = storage;
  file.version_ = version;

  // Holds views into the file's bytes, not into metadata_, so moving the stored strings doesn't
  // disturb it.
  std::unordered_set<std::string_view> keys;
  file.metadata_.reserve(static_cast<std::size_t>(kv_count));
  for (std::uint64_t i = 0; i < kv_count; ++i) {
    auto key = cursor.string(kGgufMaxKeyBytes);
    if (!key) return std::unexpected(key.error());
    if (key->empty()) return fail("empty metadata key");
    std::uint32_t type = 0;
    if (!cursor.read(type)) return fail("truncated metadata type");
    auto value = read_value(cursor, type, 0, true);
    if (!value) return std::unexpected(value.error());
    if (!keys.insert(*key).second) return fail(fmt::format("duplicate metadata key {}", *key));
    file.metadata_.push_back(GgufKeyValue{std::string(*key), std::move(*value)});
  }

  // Has to be settled before the tensor infos, whose offsets are checked against it. Without this
  // key the default of 32 stays.
  if (const GgufValue* alignment = file.find("general.alignment")) {
    auto value = alignment->as_unsigned();
    // as_unsigned accepts any integer type, so the type is tested separately: a U64 holding 32 is
    // refused.
    if (alignment->type() != GgufType::U32 || !value || *value == 0 ||
        !std::has_single_bit(*value) || *value > 65536) {
      return fail("bad general.alignment");
    }
    file.alignment_ = static_cast<std::uint32_t>(*value);
  }

  std::unordered_set<std::string_view> names;
  file.tensors_.reserve(static_cast<std::size_t>(tensor_count));
  for (std::uint64_t i = 0; i < tensor_count; ++i) {
    auto name = cursor.string(kGgufMaxKeyBytes);
    if (!name) return std::unexpected(name.error());
    GgufTensorInfo info;
    info.name = std::string(*name);
    std::uint32_t n_dims = 0;
    if (!cursor.read(n_dims)) return fail("truncated tensor info");
    if (n_dims == 0 || n_dims > kGgufMaxDims)
      return fail(fmt::format("tensor {} has {} dimensions", info.name, n_dims));
    std::uint64_t elements = 1;
    for (std::uint32_t d = 0; d < n_dims; ++d) {
      std::uint64_t dim = 0;
      if (!cursor.read(dim)) return fail("truncated tensor info");
      // Checked after each factor, in the order element_count() multiplies later, so that method
      // can't overflow. A zero dimension is allowed and gives an empty tensor.
      if (!multiply(elements, dim, elements))
        return fail(fmt::format("tensor {} is too large", info.name));
      info.dims.push_back(dim);
    }
    if (!cursor.read(info.type) || !cursor.read(info.offset)) return fail("truncated tensor info");
    if (info.offset % file.alignment_ != 0)
      return fail(fmt::format("tensor {} is not aligned", info.name));
    // For Q4_0, 64 elements make 2 blocks of 18 bytes, so 36 bytes; 48 elements would leave half a
    // block and are refused. An unknown type isn't an error: byte_size stays empty.
    if (auto size = ggml_type_size(info.type)) {
      if (elements % size->block_elements != 0)
        return fail(fmt::format("tensor {} has a partial block", info.name));
      std::uint64_t bytes = 0;
      if (!multiply(elements / size->block_elements, size->block_bytes, bytes)) {
        return fail(fmt::format("tensor {} is too large", info.name));
      }
      info.byte_size = bytes;
    }
    if (!names.insert(*name).second) return fail(fmt::format("duplicate tensor {}", info.name));
    file.tensors_.push_back(std::move(info));
  }

  // The data section starts at the next multiple of the alignment.
  std::size_t header_end = cursor.position();
  // With alignment 32, a header ending at 100 gets 28 bytes of padding and the data starts at 128.
  // The outer remainder matters when it ends at 96: 32 becomes 0 and no padding is added.
  std::size_t data_start =
      header_end + (file.alignment_ - header_end % file.alignment_) % file.alignment_;
  std::size_t total = storage->bytes.size();
  // A file with metadata alone may end without the padding; its data section is then empty.
  if (tensor_count > 0 && data_start > total)
    return fail("data section runs past the end of the file");
  std::size_t data_size = data_start <= total ? total - data_start : 0;
  file.data_ = data_start <= total ? storage->bytes.subspan(data_start, data_size)
                                   : std::span<const std::byte>();
  for (const auto& info : file.tensors_) {
    // Comes first so that the subtraction below can't wrap. An offset equal to data_size passes,
    // which suits an empty tensor at the very end. For unknown types this is the only bound
    // checked.
    if (info.offset > data_size)
      return fail(fmt::format("tensor {} lies past the end of the file", info.name));
    if (info.byte_size && *info.byte_size > data_size - info.offset) {
      return fail(fmt::format("tensor {} runs past the end of the file", info.name));
    }
  }
  return file;
}

}  // namespace speech
