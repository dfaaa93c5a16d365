/*
 * Turns the stored error kind into words: text() visits the variant for the user's sentence, while
 * debug_string() adds fields for the kinds that have more to tell and otherwise falls back to
 * text().
 */
#include "core/http/service_error.h"

namespace orvix_core::http {

std::string RequestError::debug_string() const {
  // dump() quotes and escapes the message, so a line break inside it cannot split the record.
  return "RequestError { status: " + std::to_string(status) + ", message: " + Json(message).dump() +
         " }";
}

std::string ServiceError::text() const {
  return std::visit(
      [](const auto& error) -> std::string {
        using T = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<T, RequestError>) {
          return error.message;
        } else if constexpr (std::is_same_v<T, Unreachable>) {
          return std::string(Unreachable::kText);
        } else if constexpr (std::is_same_v<T, InvalidMethod>) {
          return "invalid HTTP method";
        } else {
          // TransportError and StartError land here; a new kind without a text member fails to
          // compile.
          return error.text;
        }
      },
      kind_);
}

std::string ServiceError::debug_string() const {
  if (const auto* refused = as<RequestError>()) return refused->debug_string();
  if (const auto* unreachable = as<Unreachable>()) {
    if (!unreachable->cause) return "Unreachable";
    return "Unreachable { last check: " + unreachable->cause->text + " }";
  }
  return text();
}

}  // namespace orvix_core::http
