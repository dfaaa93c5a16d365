// FFmpeg's own tools (Debian's ffprobe and ffmpeg) as the judges of the files the recorder
// writes: the length a file plays for, and its audio decoded to 48 kHz mono.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace orvix_core::test {

// Whether ffprobe and ffmpeg are installed.
[[nodiscard]] bool ffmpeg_tools_present();
// The file's length in seconds as ffprobe reads it from the file; none when ffprobe refuses it.
[[nodiscard]] std::optional<double> probed_seconds(const std::filesystem::path& file);
// Every sample of the file's audio, decoded by ffmpeg to 48 kHz mono; none when it cannot be
// decoded to the end without an error.
[[nodiscard]] std::optional<std::vector<float>> decoded_samples(const std::filesystem::path& file);
// The strength of one frequency in the samples (a Goertzel filter's magnitude, normalised).
[[nodiscard]] double tone_level(std::span<const float> samples, double hz);

}  // namespace orvix_core::test
