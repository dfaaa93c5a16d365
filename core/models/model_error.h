#pragma once

// The error of a model download or of the models folder: a short lower-case sentence, the
// causes under it (outermost first), and what kind of fault it was, which decides whether
// another attempt may help.

#include <string>
#include <vector>

namespace orvix_core::models {

struct ModelError {
  enum class Kind {
    Network,    // connecting, a time-out, the transfer or the body broke, a 5xx answer
    Refused,    // the server answered with an error status other than 5xx
    Cancelled,  // the download was given up, or its model removed
    File,       // the file system
    Verify,     // size or digest
    Setup,      // no models folder, no HTTP client
  };
  Kind kind = Kind::File;
  std::string message;
  std::vector<std::string> causes;

  // The message followed by each cause, each after ": ".
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool is_network() const { return kind == Kind::Network; }
};

// The error of a failed system call: `message` caused by the text of `error_number`.
[[nodiscard]] ModelError system_error(ModelError::Kind kind, std::string message, int error_number);

}  // namespace orvix_core::models
