// Trimming of Unicode white space (White_Space property) in UTF-8 texts: room names, answers of
// language models and addresses pasted by the user may carry no-break or wide spaces. Pure; any
// thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvix_core::text {

// Bytes of the white-space character at the start (or end) of `text`; 0 when there is none.
[[nodiscard]] size_t leading_space_bytes(std::string_view text);
[[nodiscard]] size_t trailing_space_bytes(std::string_view text);

[[nodiscard]] std::string_view trim_white_space_end(std::string_view text);
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace orvix_core::text
