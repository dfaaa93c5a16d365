// A recording of the call with the screen: the mixed voices and the main display in one file.
// The encoders and the container behind it live in one place (mp4_file.cpp); the recorder
// only sees this interface.
//
//   auto file = open_screen_file("/v/call.mp4.tmp", {.width = 1920, .height = 1080,
//                                                    .frame_rate = 15});  // H.264 + AAC, MP4
//   (*file)->write(samples);                      // the recorder's thread: the voices
//   (*file)->write_picture(planes, at_us);        // the video thread: the screen
//   (*file)->end_video();                         // the video thread, once, at its end
//   auto done = (*file)->finish();                // after the video thread has ended
//
// As with the audio file, it is written in pieces of about a second, each complete in itself:
// when a write fails (the disk is full, the encoder), the file is cut back to its last whole
// piece and takes nothing more. Two threads use a file at once: one writes the voices (and
// later finishes the file), the other the pictures; they meet only at the container.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "brenthal/src/video/video_frame_buffer.h"
#include "core/record/audio_file.h"

namespace orvix_core::record {

struct VideoFormat {
  int width = 0;  // even
  int height = 0;  // even
  std::uint32_t frame_rate = 15;  // above 0
  std::int64_t max_bitrate = 0;  // bits per second; 0: the encoder's quality alone
};

class ScreenFile : public AudioFile {
 public:
  // Encodes one picture of the format's size, taken `at_us` microseconds after the recording
  // started. Pictures come in order of time; one that falls in the slot of the last written
  // one is skipped. Video thread only.
  [[nodiscard]] virtual std::expected<void, std::string> write_picture(
      const brenthal::ConstI420Planes& picture, std::int64_t at_us) = 0;
  // Writes the pictures the encoder still holds. Video thread only, after its last picture.
  [[nodiscard]] virtual std::expected<void, std::string> end_video() = 0;
  // The pictures written so far. Video thread, or any after it ended.
  [[nodiscard]] virtual std::uint64_t pictures() const = 0;
};

// Creates `path` (replacing a file there) for H.264 video and AAC audio in an ".mp4"
// container. The error says what failed in words a person can act on.
[[nodiscard]] std::expected<std::unique_ptr<ScreenFile>, std::string> open_screen_file(
    const std::filesystem::path& path, const VideoFormat& format);

}  // namespace orvix_core::record
