// A recording file decoded for playing: 48 kHz stereo 16-bit samples from any position. The
// decoding itself is audio_decoding.h.
//
//   auto decoder = open_audio_decoder("/v/call.m4a");
//   (*decoder)->seek_ms(90'000);
//   auto samples = (*decoder)->read(4800);   // interleaved left, right; empty at the end
//
// One thread at a time uses a decoder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvix_core::record {

inline constexpr int kPlaybackRate = 48000;
inline constexpr int kPlaybackChannels = 2;

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // The file's length as its container gives it.
  [[nodiscard]] virtual std::int64_t length_ms() const = 0;
  // Where the next sample read lies, from the start.
  [[nodiscard]] virtual std::int64_t position_ms() const = 0;
  // Moves to `ms` (within 0 and the length); the next read starts there.
  [[nodiscard]] virtual std::expected<void, std::string> seek_ms(std::int64_t ms) = 0;
  // About `frames` frames from the position on; empty at the end of the file.
  [[nodiscard]] virtual std::expected<std::vector<std::int16_t>, std::string> read(
      std::size_t frames) = 0;
};

// "the recording cannot be read" with the reason when the file is missing or not audio.
[[nodiscard]] std::expected<std::unique_ptr<AudioDecoder>, std::string> open_audio_decoder(
    const std::filesystem::path& path);

}  // namespace orvix_core::record
