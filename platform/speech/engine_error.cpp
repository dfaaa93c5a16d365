/*
 * Turns an engine error into one line of text: message() puts the step before the words from
 * status_name() and the number after them.
 */
#include "platform/speech/engine_error.h"

#include <fmt/format.h>

namespace speech {

const char* status_name(Status status) {
  switch (status) {
    case Status::FileUnreadable:
      return "cannot read the model file";
    case Status::InvalidModel:
      return "not a valid model file";
    case Status::UnsupportedArchitecture:
      return "model architecture not supported on this computer";
    case Status::WrongModelKind:
      return "wrong kind of model for this operation";
    case Status::BackendFailure:
      return "recogniser failure";
    case Status::InvalidInput:
      return "invalid input";
  }
  // Reached only by a number cast to Status that matches no enumerator.
  return "unknown status";
}

std::string EngineError::message() const {
  // A step "run" with the default status reads "run: recogniser failure (status 5)".
  return fmt::format("{}: {} (status {})", step, status_name(status), static_cast<int>(status));
}

}  // namespace speech
