/*
 * Checks parsed JSON values against the type a field wants, then copies them out or returns an
 * error worded with describe(). RecordReader's constructor points one slot per key at the matching
 * member or array element, at() serves those slots, and take() and missing() keep only the first
 * fault. finish() moves that fault out, so it is called once, last. The slots point into the
 * value, which therefore has to outlive the reader.
 */
#include "core/json/record_reader.h"

#include <cassert>
#include <limits>
#include <string>

#include <fmt/format.h>

namespace orvix_core::json {
namespace {

std::unexpected<Error> type_error(const Value& v, std::string_view expected) {
  return record_error(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

}  // namespace

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Value::value_t::string:
      return "a string";
    case Value::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Value::value_t::number_float:
      // An integer such as 18446744073709551616, one past the u64 maximum, is stored as a double
      // and so lands here too.
      return fmt::format("a number with a fraction, an exponent or out of range (`{}`)",
                         v.get<double>());
    case Value::value_t::object:
      return "a map";
    case Value::value_t::array:
      return "a sequence";
    default:
      return "an unsupported value";
  }
}

Status read(const Value& v, std::string& out) {
  if (!v.is_string()) return type_error(v, "a string");
  out = v.get_ref<const std::string&>();
  return {};
}

Status read(const Value& v, bool& out) {
  if (!v.is_boolean()) return type_error(v, "a boolean");
  out = v.get<bool>();
  return {};
}

Status read(const Value& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return {};
  }
  // True for unsigned numbers as well, so the unsigned branch has to come first:
  // 18446744073709551615 fetched as int64 would turn negative and be refused.
  if (v.is_number_integer()) {
    // A signed integer here is negative: the strict reader makes non-negative ones unsigned.
    const auto n = v.get<std::int64_t>();
    if (n >= 0) {
      out = static_cast<std::uint64_t>(n);
      return {};
    }
    return record_error(fmt::format("invalid value: integer `{}`, expected u64", n));
  }
  return type_error(v, "u64");
}

Status read(const Value& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    // 9223372036854775807 passes; 9223372036854775808 would wrap to a negative number in the cast
    // below.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return record_error(fmt::format("invalid value: integer `{}`, expected i64", n));
    }
    out = static_cast<std::int64_t>(n);
    return {};
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return {};
  }
  return type_error(v, "i64");
}

Status read(const Value& v, std::uint32_t& out) {
  if (!v.is_number_integer()) return type_error(v, "u32");
  // The range is tested at 64 bits, before narrowing: 4294967296 fetched directly as uint32 would
  // become 0.
  const bool in_range =
      v.is_number_unsigned()
          ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
          : v.get<std::int64_t>() >= 0 &&
                v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
  if (!in_range) return record_error(fmt::format("invalid value: {}, expected u32", describe(v)));
  out = v.get<std::uint32_t>();
  return {};
}

Result<std::size_t> read_variant(const Value& v, std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = &v.begin().key();
  } else {
    // An object with two members, or one whose value is not null, ends here as a type error.
    return std::unexpected(type_error(v, "variant identifier").error());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == *name) return i;
  }
  std::string accepted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    accepted += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  }
  return std::unexpected(
      record_error(fmt::format("unknown variant `{}`, expected one of {}", *name, accepted))
          .error());
}

RecordReader::RecordReader(const Value& v, std::string_view record,
                           std::span<const std::string_view> keys)
    : record_(record), keys_(keys) {
  // slots_ has kMaxFields entries and is indexed by key position below, so more keys would write
  // past its end.
  assert(keys_.size() <= kMaxFields);
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] != key) continue;
        // Values parsed by the strict reader never repeat a key; values built elsewhere might.
        if (slots_[i] != nullptr && !error_) {
          error_ = Error{Error::Kind::Record, fmt::format("duplicate field `{}`", key), {}};
        }
        // After a repeat the slot holds the later value, but required() and optional() read
        // nothing once error_ is set.
        slots_[i] = &it.value();
        break;
      }
    }
  } else if (v.is_array()) {
    array_form_ = true;
    array_size_ = v.size();
    if (array_size_ > keys_.size()) {
      error_ = Error{Error::Kind::Record,
                     fmt::format("invalid length {}, expected {} with {} elements", array_size_,
                                 record_, keys_.size()),
                     {}};
      return;
    }
    // With three keys, [1, null] fills two slots. The null element still has a non-null pointer,
    // so it counts as given, while at(2) returns nullptr.
    for (std::size_t i = 0; i < array_size_; ++i) slots_[i] = &v[i];
  } else {
    error_ = type_error(v, record_).error();
  }
}

const Value* RecordReader::at(std::size_t index) const {
  return index < keys_.size() ? slots_[index] : nullptr;
}

void RecordReader::take(std::size_t index, Status status) {
  if (error_ || status) return;
  Error error = std::move(status.error());
  // Nested reads add their own keys first, so the path grows from the inside outwards. The index
  // must be below keys_.size(); it is not checked here.
  prepend_key(error, keys_[index]);
  error_ = std::move(error);
}

void RecordReader::missing(std::size_t index) {
  if (error_) return;
  // In array form a gap can only be a missing tail, so the length is reported: [1] for three keys
  // gives "invalid length 1".
  if (array_form_) {
    error_ = Error{Error::Kind::Record,
                   fmt::format("invalid length {}, expected {} with {} elements", array_size_,
                               record_, keys_.size()),
                   {}};
  } else {
    error_ = Error{Error::Kind::Record, fmt::format("missing field `{}`", keys_[index]), {}};
  }
}

Status RecordReader::finish() {
  if (error_) return std::unexpected(std::move(*error_));
  return {};
}

}  // namespace orvix_core::json
