/*
 * Turns a model error into one line of text and a system error number into such an error.
 */
#include "core/models/model_error.h"

#include <system_error>

namespace orvix_core::models {

std::string ModelError::text() const {
  std::string out = message;
  // "cannot open" with the cause "Permission denied" gives "cannot open: Permission denied".
  for (const std::string& cause : causes) out.append(": ").append(cause);
  return out;
}

ModelError system_error(ModelError::Kind kind, std::string message, int error_number) {
  return ModelError{
      kind, std::move(message), {std::error_code(error_number, std::generic_category()).message()}};
}

}  // namespace orvix_core::models
