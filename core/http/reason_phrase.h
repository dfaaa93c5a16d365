// Standard reason phrases of HTTP status codes, for messages such as
// "Request failed (404 Not Found)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_core::http {

// The standard phrase of `status`, or nullopt for a code without one.
[[nodiscard]] std::optional<std::string_view> reason_phrase(uint16_t status);

// "404 Not Found", or "499 <unknown status code>".
[[nodiscard]] std::string status_text(uint16_t status);

}  // namespace orvix_core::http
