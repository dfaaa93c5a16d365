// Test recordings: mono float samples written as an ".m4a" file (AAC in MP4), the form the
// recordings of calls take, with the system's FFmpeg encoder.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orvix_core::testing {

// Writes `samples` (mono, -1 to 1, at `rate`) into `path`, as `channels` equal channels.
[[nodiscard]] std::expected<void, std::string> write_m4a(const std::filesystem::path& path,
                                                         std::span<const float> samples, int rate,
                                                         int channels = 1);

// A sine tone of `seconds` at `rate`.
[[nodiscard]] std::vector<float> tone(float hz, float seconds, int rate, float level = 0.5f);

}  // namespace orvix_core::testing
