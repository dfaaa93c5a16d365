// Small UTF-8 helpers for text that comes from outside the program (environment
// variables, stored secrets).
#pragma once

#include <string>
#include <string_view>

namespace orvix_linux::credentials {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace orvix_linux::credentials
