// Small texts of the call: elapsed times and the first word of a name.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix_desktop::call {

// "m:ss" under an hour ("1:15"), "h:mm:ss" from an hour on ("1:02:05"); hours are not capped.
[[nodiscard]] std::string format_duration(std::uint64_t seconds);

// The first run of characters that are not Unicode white space; the whole text when it has
// none (empty or all white space). A part of `text`, not a copy.
[[nodiscard]] std::string_view first_word(std::string_view text);

}  // namespace orvix_desktop::call
