/*
 * Builds the path of a fault from the inside out: each call puts one enclosing step in front of
 * what is there.
 */
#include "core/json/error.h"

#include <string>

#include <fmt/format.h>

namespace orvix_core::json {

std::string Error::text() const {
  if (path.empty()) return message;
  return message + " at " + path;
}

void prepend_key(Error& error, std::string_view key) {
  if (error.path.empty() || error.path.front() == '[') {
    error.path.insert(0, key);
  } else {
    error.path.insert(0, std::string(key) + ".");
  }
}

void prepend_index(Error& error, std::size_t index) {
  std::string step = fmt::format("[{}]", index);
  // Index 0 before "at_ms" gives "[0].at_ms"; before "[1]" it gives "[0][1]".
  if (!error.path.empty() && error.path.front() != '[') step += ".";
  error.path.insert(0, step);
}

}  // namespace orvix_core::json
