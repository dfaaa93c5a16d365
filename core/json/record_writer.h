#pragma once

// Small helpers for the record writers: every writer builds a json::Value whose keys are
// inserted in the record's order, so the text keeps that order. Record types give their own
// `to_json(const T&)` overloads in their namespace; `list` finds them by argument-dependent
// lookup.

#include <optional>
#include <string>
#include <vector>

#include "core/json/error.h"

namespace orvix_core::json {

// The value, or null when absent.
template <class T>
[[nodiscard]] Value or_null(const std::optional<T>& v) {
  if (!v) return Value(nullptr);
  return Value(*v);
}

// A JSON array of records, each written by its own to_json.
template <class T>
[[nodiscard]] Value list(const std::vector<T>& items) {
  Value out = Value::array();
  auto& array = out.get_ref<Value::array_t&>();
  array.reserve(items.size());
  for (const T& item : items) array.push_back(to_json(item));
  return out;
}

// A JSON array of strings.
[[nodiscard]] inline Value string_list(const std::vector<std::string>& items) {
  Value out = Value::array();
  auto& array = out.get_ref<Value::array_t&>();
  array.reserve(items.size());
  for (const std::string& item : items) array.emplace_back(item);
  return out;
}

}  // namespace orvix_core::json
