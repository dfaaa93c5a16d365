#pragma once

// Trimming of Unicode white space (the characters with the White_Space property) from both
// ends of UTF-8 text. Ill-formed bytes are not white space and stop the trim. Pure; any thread.

#include <string_view>

namespace orvix_core::store {

[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

}  // namespace orvix_core::store
