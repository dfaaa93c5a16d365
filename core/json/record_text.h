#pragma once

// A record's JSON text, or the record as a generic JSON value, through its
// `write(TextWriter&, const T&)` overload. For answers built in tests and local servers, and
// for callers that hand a record on as a value.

#include <string>

#include "core/json/error.h"
#include "core/json/strict_reader.h"
#include "core/json/text_writer.h"

namespace orvix_core::json {

template <class T>
[[nodiscard]] std::string to_text(const T& record, int indent = 0) {
  TextWriter w(indent);
  write(w, record);
  return w.take();
}

// The writer's text is always well-formed JSON, so reading it back cannot fail.
template <class T>
[[nodiscard]] Value to_value(const T& record) {
  auto value = parse_strict(to_text(record));
  return value ? std::move(*value) : Value();
}

}  // namespace orvix_core::json
