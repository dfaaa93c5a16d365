// FFmpeg's own tools (Debian's ffprobe and ffmpeg) as the judges of the files the recorder
// writes: the length a file plays for, its streams, its audio decoded to 48 kHz mono, and the
// colour of its picture at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvix_core::test {

// Whether ffprobe and ffmpeg are installed.
[[nodiscard]] bool ffmpeg_tools_present();
// The file's length in seconds as ffprobe reads it from the file; none when ffprobe refuses it.
[[nodiscard]] std::optional<double> probed_seconds(const std::filesystem::path& file);
// Every sample of the file's audio, decoded by ffmpeg to 48 kHz mono; none when it cannot be
// decoded to the end without an error.
[[nodiscard]] std::optional<std::vector<float>> decoded_samples(const std::filesystem::path& file);
// One stream of a file as ffprobe sees it.
struct ProbedStream {
  std::string type;   // "video", "audio"
  std::string codec;  // "h264", "aac", ...
  int width = 0;
  int height = 0;
  std::string frame_rate;  // the stream's base rate ("10/1"); "0/0" for audio
};
[[nodiscard]] std::optional<std::vector<ProbedStream>> probed_streams(
    const std::filesystem::path& file);
// Whether ffmpeg decodes every stream of the file to its end without an error.
[[nodiscard]] bool decodes_whole(const std::filesystem::path& file);
// The average colour (red, green, blue) of the picture shown at `seconds`.
[[nodiscard]] std::optional<std::array<std::uint8_t, 3>> picture_colour(
    const std::filesystem::path& file, double seconds);
// The strength of one frequency in the samples (a Goertzel filter's magnitude, normalised).
[[nodiscard]] double tone_level(std::span<const float> samples, double hz);

}  // namespace orvix_core::test
