// Reading a recording's audio: any file the system's FFmpeg can open (the recordings are
// ".m4a", AAC in MP4), decoded and mixed down to mono float samples at one rate.
//
//   auto reader = AudioFileReader::open(path, 16000);
//   if (!reader) ... reader.error() is "couldn't open the file: ..."
//   while (true) {
//     auto block = reader->read();         // the next samples; empty at the end
//     if (!block) ... block.error()        // a damaged file
//     if (block->empty()) break;
//   }
//
// Used by one thread at a time; blocks on the file. The decoding is the recorder's own
// (core/record/audio_decoding.h); nothing is held beyond one block.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/record/audio_decoding.h"

namespace orvix_core::recorded {

// The longest recording read: anything claiming more is refused before it is decoded.
inline constexpr std::uint64_t kMaxRecordingSeconds = 24 * 3600;

class AudioFileReader {
 public:
  [[nodiscard]] static std::expected<AudioFileReader, std::string> open(
      const std::filesystem::path& path, int rate);

  // The file's length in samples at the output rate, as its container gives it; 0 when it
  // does not say.
  [[nodiscard]] std::uint64_t expected_samples() const;
  // The next decoded samples (mono, -1 to 1); an empty block at the end of the file.
  [[nodiscard]] std::expected<std::vector<float>, std::string> read();

 private:
  AudioFileReader(record::AudioDecoding<float> sound, std::uint64_t expected)
      : sound_(std::move(sound)), expected_(expected) {}
  record::AudioDecoding<float> sound_;
  std::uint64_t expected_ = 0;
};

}  // namespace orvix_core::recorded
