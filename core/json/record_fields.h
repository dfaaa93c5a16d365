#pragma once

// A record's fields written down once, for its reader and its writer alike: each field's key,
// its member, whether the reader needs it and whether the writer leaves it out when unset. The
// reader follows json::RecordReader's rules (fields read in the table's order, the first fault
// kept); the writer gives the keys in the table's order.
//
// Usage:
//
//   constexpr std::tuple kPersonFields{json::required("id", &Person::id),
//                                      json::optional("email", &Person::email)};
//   Status read(const Value& v, Person& out) {
//     return json::read_fields(v, "struct Person", kPersonFields, out);
//   }
//   void write(TextWriter& w, const Person& p) { json::write_fields(w, kPersonFields, p); }
//
// A value is written by what it is: a string, a boolean or an integer as itself; an optional as
// null or its value; a list or a set as an array; a map keyed by strings as an object; anything
// else through its own `write(TextWriter&, const T&)` overload (records, named enumerations),
// found by argument-dependent lookup as the readers' `read` overloads are. Pure code; any thread.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/text_writer.h"

namespace orvix_core::json {

enum class Need {
  kRequired,
  kOptional,
  kFilledInArray,  // required in the array form, where its place must be filled; else optional
};

enum class Put {
  kAlways,
  kWhenSet,  // left out while unset: an optional without a value, an empty list
};

template <class Record, class T>
struct Field {
  std::string_view key;
  T Record::*member;
  Need need;
  Put put = Put::kAlways;
};

template <class Record, class T>
constexpr Field<Record, T> required(std::string_view key, T Record::*member) {
  return {key, member, Need::kRequired};
}

template <class Record, class T>
constexpr Field<Record, T> optional(std::string_view key, T Record::*member) {
  return {key, member, Need::kOptional};
}

// Read when given, written only when set.
template <class Record, class T>
constexpr Field<Record, T> when_set(std::string_view key, T Record::*member) {
  return {key, member, Need::kOptional, Put::kWhenSet};
}

template <class Record, class T>
constexpr Field<Record, T> filled_in_array(std::string_view key, T Record::*member) {
  return {key, member, Need::kFilledInArray};
}

namespace fields {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;
template <class T>
inline constexpr bool kIsList<std::set<T>> = true;

template <class T>
inline constexpr bool kIsMap = false;
template <class T>
inline constexpr bool kIsMap<std::map<std::string, T>> = true;

template <class T>
bool is_set(const T& value) {
  if constexpr (kIsOptional<T>) {
    return value.has_value();
  } else if constexpr (requires { value.empty(); }) {
    return !value.empty();
  } else {
    return true;
  }
}

}  // namespace fields

template <class T>
void write_value(TextWriter& w, const T& value) {
  if constexpr (fields::kIsOptional<T>) {
    if (value) {
      write_value(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (fields::kIsList<T>) {
    w.begin_array();
    for (const auto& item : value) write_value(w, item);
    w.end_array();
  } else if constexpr (fields::kIsMap<T>) {
    w.begin_object();
    for (const auto& [key, item] : value) {
      w.key(key);
      write_value(w, item);
    }
    w.end_object();
  } else if constexpr (requires { w.value(value); }) {
    w.value(value);
  } else {
    write(w, value);
  }
}

template <class Record, class... T>
[[nodiscard]] Status read_fields(const Value& v, std::string_view record,
                                 const std::tuple<Field<Record, T>...>& fields, Record& out) {
  static_assert(sizeof...(T) <= RecordReader::kMaxFields);
  const auto keys = std::apply(
      [](const auto&... field) { return std::array<std::string_view, sizeof...(T)>{field.key...}; },
      fields);
  out = Record{};
  RecordReader r(v, record, keys);
  std::size_t index = 0;
  const auto read_one = [&](const auto& field) {
    auto& member = out.*field.member;
    const bool needed =
        field.need == Need::kRequired || (field.need == Need::kFilledInArray && r.array_form());
    if (needed) {
      r.required(index, member);
    } else {
      r.optional(index, member);
    }
    ++index;
  };
  std::apply([&](const auto&... field) { (read_one(field), ...); }, fields);
  return r.finish();
}

template <class Record, class... T>
void write_fields(TextWriter& w, const std::tuple<Field<Record, T>...>& fields,
                  const Record& record) {
  const auto write_one = [&](const auto& field) {
    const auto& member = record.*field.member;
    if (field.put == Put::kWhenSet && !fields::is_set(member)) return;
    w.key(field.key);
    write_value(w, member);
  };
  w.begin_object();
  std::apply([&](const auto&... field) { (write_one(field), ...); }, fields);
  w.end_object();
}

}  // namespace orvix_core::json
