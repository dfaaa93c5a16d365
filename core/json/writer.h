#pragma once

// Writing JSON text in the store's indented form: one member per line, two spaces of
// indentation per level, ": " after each key, "{}" and "[]" for empty containers, no newline
// at the end. Only the quotation mark, the backslash and control characters are escaped
// (\b \t \n \f \r, else \u00xx in lowercase); other characters are written as UTF-8.
//
// Text that is not valid UTF-8 (a file name taken from the file system, say) is written with
// each ill-formed sequence replaced by U+FFFD, so that one odd name cannot stop every later
// save. Pure functions; any thread.

#include <string>

#include "core/json/error.h"

namespace orvix_core::json {

[[nodiscard]] std::string write_indented(const Value& v);
[[nodiscard]] std::string write_compact(const Value& v);

}  // namespace orvix_core::json
