// The files of one recording while it is made: the mixed call in "<name>.m4a.tmp" (with the
// screen: the call and the main display in "<name>.mp4.tmp") and, with each voice, every voice
// in "<name> voices/<whose>.m4a.tmp", all renamed to their real names when the recording ends,
// so that a crash never leaves a half file under a real name.
//
//   auto output = RecordingOutput::open({.path = "/v/Standup 2026-12-19 09.00.m4a"});
//   output->begin(Clock::now());          // the instant the recording's sample 0 stands for
//   output->mix().add("bob", samples, heard_end);   // heard just before `heard_end`
//   output->advance(480);                 // the next 10 ms of the call into every file
//   auto saved = output->finish({});      // the saved recording, or what went wrong
//
// With the screen, its pictures are captured and encoded on threads of their own
// (screen_recorder.h) from `begin` until `finish`, on the voices' clock: the picture at a
// time of the file is the one shown when its voices were heard, and the file ends with them
// (to within a picture).
//
// A file that fails (the disk is full, the folder went away, the encoder) ends the recording:
// `advance` gives the error, and `finish` with it keeps every file as far as it was whole and
// gives that error. A file with nothing playable in it is removed. While the voice files are
// written, and after one of them failed, the voices folder holds an entry ".incomplete". One
// thread at a time.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/record/audio_file.h"
#include "core/record/running_recording.h"
#include "core/record/screen_recorder.h"
#include "core/record/voice_mix.h"

namespace orvix_core::record {

struct RecordingPlan {
  std::filesystem::path path;  // the finished recording, ".m4a" (with the screen ".mp4")
  bool each_voice = false;
  std::optional<ScreenPlan> screen;  // the main display with the voices
  // Whose voice a voice of the mix is, for its file's name ("" is this computer's microphone).
  std::function<std::string(const std::string& voice)> voice_name;
};

class RecordingOutput {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<RecordingOutput>, std::string> open(
      RecordingPlan plan);

  // Starts the screen's pictures, timed from `origin`: the instant the first sample `advance`
  // writes was heard. Once, before `advance`; without the screen it does nothing.
  [[nodiscard]] std::expected<void, std::string> begin(
      std::chrono::steady_clock::time_point origin);
  [[nodiscard]] VoiceMix& mix() { return mix_; }
  [[nodiscard]] std::uint64_t samples() const { return samples_; }
  [[nodiscard]] std::expected<void, std::string> advance(std::size_t count);
  // Ends every file; `failure` (from `advance`, or the recorder's own) ends them as they stand.
  [[nodiscard]] std::expected<SavedRecording, std::string> finish(
      std::optional<std::string> failure);

 private:
  struct VoiceFile {
    std::string voice;
    std::filesystem::path path;  // final name
    std::unique_ptr<AudioFile> file;
  };
  RecordingOutput(RecordingPlan plan, std::unique_ptr<AudioFile> file,
                  std::unique_ptr<ScreenRecorder> screen = nullptr,
                  ScreenFile* screen_file = nullptr)
      : plan_(std::move(plan)),
        file_(std::move(file)),
        screen_file_(screen_file),
        screen_(std::move(screen)) {}
  std::expected<void, std::string> open_voice(const std::string& voice);
  std::filesystem::path voices_folder() const;

  RecordingPlan plan_;
  std::unique_ptr<AudioFile> file_;
  ScreenFile* const screen_file_;  // `file_` with the screen; none without it
  // Writes pictures into `file_` until stopped; declared after it, so that it stops first.
  std::unique_ptr<ScreenRecorder> screen_;
  std::vector<VoiceFile> voice_files_;
  VoiceMix mix_;
  std::uint64_t samples_ = 0;
  bool marked_incomplete_ = false;
};

// The entry of a voices folder whose voice files are not all whole.
inline constexpr const char* kIncompleteMarker = ".incomplete";

// The ".tmp" name a file has while it is written.
[[nodiscard]] std::filesystem::path writing_name(const std::filesystem::path& path);

// A person's name as a file name: no "/", control characters or leading dots, at most 80
// bytes (cut on a character boundary), "Someone" when nothing is left.
[[nodiscard]] std::string file_name_part(std::string_view name);

}  // namespace orvix_core::record
