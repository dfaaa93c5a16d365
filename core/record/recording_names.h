// What a new recording is called: "<room> <date> <time>.m4a" (with the screen ".mp4") in the
// recordings folder, with " (2)", " (3)", ... when that name is taken by a recording of either
// kind or one still being written, so that two recordings never share a voices folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

namespace orvix_core::record {

// `room` made safe for a file name ("Call" when empty); `when` in local time as
// "2026-12-19 09.05".
// `extension` is ".m4a" or ".mp4".
[[nodiscard]] std::filesystem::path new_recording_path(const std::filesystem::path& folder,
                                                       std::string_view room, std::time_t when,
                                                       std::string_view extension = ".m4a");

}  // namespace orvix_core::record
