// What a new recording is called: "<room> <date> <time>.m4a" in the recordings folder, with
// " (2)", " (3)", ... when that name is taken (by a recording or one still being written).
#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

namespace orvix_core::record {

// `room` made safe for a file name ("Call" when empty); `when` in local time as
// "2026-12-19 09.05".
[[nodiscard]] std::filesystem::path new_recording_path(const std::filesystem::path& folder,
                                                       std::string_view room, std::time_t when);

}  // namespace orvix_core::record
