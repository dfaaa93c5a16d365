// An audio file being written: mono 48 kHz samples in, a playable file out. The encoder and
// container behind it live in one place (mp4_file.cpp, with the screen's); the recorder only
// sees this interface.
//
//   auto file = open_aac_file("/v/call.m4a.tmp");       // AAC in an MPEG-4 container
//   (*file)->write(samples);                            // any number of times
//   auto done = (*file)->finish();                      // the whole file, closed
//
// The file is written in pieces of about a second, each complete in itself: when a write or
// the finish fails (the disk is full, the folder went away), the file is cut back to its last
// whole piece, so that what was written stays playable. One thread at a time uses a file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace orvix_core::record {

inline constexpr int kRecordingRate = 48000;

class AudioFile {
 public:
  virtual ~AudioFile() = default;
  // Encodes mono samples at full scale 1.0. After an error the file takes nothing more.
  [[nodiscard]] virtual std::expected<void, std::string> write(std::span<const float> samples) = 0;
  // Encodes what is left, ends the file and closes it. On error the file is kept as far as
  // its last whole piece; `bytes()` then says how much that is (0: nothing playable).
  [[nodiscard]] virtual std::expected<void, std::string> finish() = 0;
  // The samples taken so far and the bytes of the file as it stands.
  [[nodiscard]] virtual std::uint64_t samples() const = 0;
  [[nodiscard]] virtual std::uint64_t bytes() const = 0;
};

// Creates `path` (replacing a file there) for AAC audio in an ".m4a" container. The error
// says what failed in words a person can act on ("the folder cannot be written", ...).
[[nodiscard]] std::expected<std::unique_ptr<AudioFile>, std::string> open_aac_file(
    const std::filesystem::path& path);

}  // namespace orvix_core::record
