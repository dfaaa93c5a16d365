// Errors of the on-device speech engine.
//
// Every engine operation that can fail returns an `EngineError`: the step that failed (for
// example "load /models/x.gguf" or "vad stream feed"), the engine's status and a text that
// reads "{step}: {status name} (status {number})". Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace speech {

enum class Status : int {
  FileUnreadable = 1,
  InvalidModel = 2,
  UnsupportedArchitecture = 3,
  WrongModelKind = 4,
  BackendFailure = 5,
  InvalidInput = 6,
};

// The engine's name for a status, as it appears in error texts.
[[nodiscard]] const char* status_name(Status status);

struct EngineError {
  std::string step;
  Status status = Status::BackendFailure;

  // "{step}: {status name} (status {number})".
  [[nodiscard]] std::string message() const;
};

}  // namespace speech
