#pragma once

// Typed reading of JSON records, with the rules every record of the store and of the service
// follows:
//
//  - a record is a JSON object whose keys come in any order; unknown keys are skipped with
//    their values; or a JSON array of the field values in the record's order, whose missing
//    tail takes the fields' defaults (an array shorter than the last required field, or longer
//    than the record, is refused);
//  - no JSON type is converted into another: null only where the field is `std::optional`,
//    integers only as JSON integers within the field's range (no fraction, no exponent);
//  - a fault anywhere fails the whole read.
//
// Usage:
//
//   Status read(const Value& v, Person& out) {
//     static constexpr std::string_view kKeys[] = {"id", "name"};
//     RecordReader r(v, "struct Person", kKeys);
//     r.required(0, out.id).required(1, out.name);
//     return r.finish();
//   }
//
// Record types give their own `read(const Value&, T&)` overloads in their namespace; the
// templates below find them by argument-dependent lookup. Pure code; any thread.

#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.h"

namespace orvix_core::json {

// "null", "a boolean", "a string", ... for error texts.
[[nodiscard]] std::string describe(const Value& v);

[[nodiscard]] Status read(const Value& v, std::string& out);
[[nodiscard]] Status read(const Value& v, bool& out);
[[nodiscard]] Status read(const Value& v, std::uint64_t& out);
[[nodiscard]] Status read(const Value& v, std::int64_t& out);
[[nodiscard]] Status read(const Value& v, std::uint32_t& out);

template <class T>
[[nodiscard]] Status read(const Value& v, std::vector<T>& out);
template <class T>
[[nodiscard]] Status read(const Value& v, std::map<std::string, T>& out);
template <class T>
[[nodiscard]] Status read(const Value& v, std::set<T>& out);

// Null reads as none; anything else is read as T.
template <class T>
[[nodiscard]] Status read(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto status = read(v, value); !status) return status;
  out = std::move(value);
  return {};
}

// A JSON array whose every element is read as T; the list keeps the array's order.
template <class T>
Status read(const Value& v, std::vector<T>& out) {
  if (!v.is_array()) return record_error("invalid type: " + describe(v) + ", expected a sequence");
  out.clear();
  out.reserve(v.size());
  std::size_t index = 0;
  for (const Value& element : v) {
    T value{};
    if (auto status = read(element, value); !status) {
      Error error = std::move(status.error());
      prepend_index(error, index);
      return std::unexpected(std::move(error));
    }
    out.push_back(std::move(value));
    ++index;
  }
  return {};
}

// A JSON object whose every member value is read as T, keyed by the member's name.
template <class T>
Status read(const Value& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return record_error("invalid type: " + describe(v) + ", expected a map");
  out.clear();
  for (auto member = v.begin(); member != v.end(); ++member) {
    T value{};
    if (auto status = read(member.value(), value); !status) {
      Error error = std::move(status.error());
      prepend_key(error, member.key());
      return std::unexpected(std::move(error));
    }
    out.insert_or_assign(member.key(), std::move(value));
  }
  return {};
}

// A JSON array read as a set: repeats collapse.
template <class T>
Status read(const Value& v, std::set<T>& out) {
  std::vector<T> items;
  if (auto status = read(v, items); !status) return status;
  out.clear();
  out.insert(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return {};
}

// A whole record read from `v`, for callers that want the value rather than a status.
template <class T>
[[nodiscard]] Result<T> read_as(const Value& v) {
  T out{};
  if (auto status = read(v, out); !status) return std::unexpected(std::move(status.error()));
  return out;
}

// Reads an enumeration's variant name: a string equal to one of `names` (case matters), or an
// object with exactly one member whose key is such a name and whose value is null. Gives the
// index of the name.
[[nodiscard]] Result<std::size_t> read_variant(const Value& v,
                                               std::span<const std::string_view> names);

class RecordReader {
 public:
  static constexpr std::size_t kMaxFields = 16;

  // `record` is the name in error texts ("struct Principal"); `keys` the field names in the
  // record's order, at most kMaxFields. Both must outlive the reader.
  RecordReader(const Value& v, std::string_view record, std::span<const std::string_view> keys);

  // The value of field `index`, or nullptr when the record does not give it.
  [[nodiscard]] const Value* at(std::size_t index) const;
  [[nodiscard]] bool array_form() const { return array_form_; }

  // Reads field `index` into `out`; a missing field is an error.
  template <class T>
  RecordReader& required(std::size_t index, T& out) {
    if (error_) return *this;
    const Value* v = at(index);
    if (v == nullptr) {
      missing(index);
      return *this;
    }
    take(index, read(*v, out));
    return *this;
  }

  // Reads field `index` into `out` when the record gives it; otherwise `out` keeps its value.
  template <class T>
  RecordReader& optional(std::size_t index, T& out) {
    if (error_) return *this;
    if (const Value* v = at(index)) take(index, read(*v, out));
    return *this;
  }

  // Records the outcome of reading field `index` by other means.
  void take(std::size_t index, Status status);
  // Fails the record as if field `index` were missing.
  void missing(std::size_t index);

  // The first error met, or success.
  [[nodiscard]] Status finish();

 private:
  std::string_view record_;
  std::span<const std::string_view> keys_;
  std::array<const Value*, kMaxFields> slots_{};
  bool array_form_ = false;
  std::size_t array_size_ = 0;
  std::optional<Error> error_;
};

}  // namespace orvix_core::json
