#pragma once

// Errors and value type of the strict JSON layer.
//
// Every reader in the engine library hands out `Result<T>`: a value or an `Error` whose text
// is a short lower-case sentence. `path` names where in the document the fault sits
// ("history[3].transcript[0].at_ms") and is filled in as the error travels outwards.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace orvix_core::json {

// Keys keep the order in which they were read or written.
using Value = nlohmann::ordered_json;

struct Error {
  enum class Kind {
    Syntax,  // the text is not one strict JSON value
    Record,  // the value does not fit the record it was read as
  };
  Kind kind = Kind::Record;
  std::string message;
  std::string path;

  // The message, followed by " at " and the path when there is one.
  [[nodiscard]] std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

[[nodiscard]] inline std::unexpected<Error> record_error(std::string message) {
  return std::unexpected(Error{Error::Kind::Record, std::move(message), {}});
}

// Prefixes `error.path` with one step: a key (joined with ".") or an index ("[3]").
void prepend_key(Error& error, std::string_view key);
void prepend_index(Error& error, std::size_t index);

}  // namespace orvix_core::json
