/*
 * Writes a recording to disk: one mixed file, with pictures when a screen is recorded, and
 * optionally a file for each voice. Opening prepares the folder and the main file, begin starts
 * the pictures, each advance moves a block of mixed sound into the files, and finish closes them.
 * Files are written under a temporary name and renamed at the end, and a running sample count
 * keeps late voices in step.
 */
#include "core/record/recording_output.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/record/file_errors.h"
#include "core/record/record_log.h"

namespace orvix_core::record {
namespace {

namespace fs = std::filesystem;

// Counted in bytes, not characters, and before a number or extension is added.
constexpr std::size_t kMaxNameBytes = 80;

// Finishes one file and gives it its real name; a file with nothing playable goes.
std::expected<std::uint64_t, std::string> close_file(AudioFile& file, const fs::path& path,
                                                     bool failed) {
  auto finished = file.finish();
  const fs::path temporary = writing_name(path);
  std::error_code error;
  if (file.bytes() == 0) {
    fs::remove(temporary, error);
    if (!finished) return std::unexpected(finished.error());
    return std::unexpected(std::string("the recording holds nothing"));
  }
  // Renamed even when finish failed, so what was written is kept under its real name.
  fs::rename(temporary, path, error);
  if (error) return std::unexpected(file_error_text(error.value()));
  // When the recording has already failed, an error from finish is not raised again and the size
  // is returned.
  if (!finished && !failed) return std::unexpected(finished.error());
  return file.bytes();
}

}  // namespace

// Added after the extension, not in its place, so the ".m4a" and ".mp4" of one name get separate
// temporary files.
fs::path writing_name(const fs::path& path) {
  fs::path temporary = path;
  temporary += ".tmp";
  return temporary;
}

// Separators and control characters become spaces before the front is trimmed, so "../Anna" turns
// into ".. Anna" and then "Anna".
std::string file_name_part(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) {
      out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > kMaxNameBytes) {
    // Steps back over UTF-8 continuation bytes so that no character is split. With a three-byte
    // character at bytes 79 to 81, byte 80 is a continuation, the cut moves to 79 and the whole
    // character goes.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // A name such as "..." is trimmed to nothing and ends up here too.
  return out.empty() ? std::string("Someone") : out;
}

std::expected<std::unique_ptr<RecordingOutput>, std::string> RecordingOutput::open(
    RecordingPlan plan) {
  std::error_code error;
  fs::create_directories(plan.path.parent_path(), error);
  if (error) return std::unexpected(file_error_text(error.value()));
  if (!plan.screen) {
    auto file = open_aac_file(writing_name(plan.path));
    if (!file) return std::unexpected(file.error());
    return std::unique_ptr<RecordingOutput>(new RecordingOutput(std::move(plan), std::move(*file)));
  }
  // The screen starts before the file is opened because the file needs its picture format.
  auto screen = ScreenRecorder::start(*plan.screen);
  if (!screen) return std::unexpected(screen.error());
  auto file = open_screen_file(writing_name(plan.path), (*screen)->format());
  if (!file) {
    fs::remove(writing_name(plan.path), error);
    return std::unexpected(file.error());
  }
  // Taken before the file is moved into the output, since the move leaves this unique_ptr null.
  ScreenFile* const screen_file = file->get();
  return std::unique_ptr<RecordingOutput>(
      new RecordingOutput(std::move(plan), std::move(*file), std::move(*screen), screen_file));
}

std::expected<void, std::string> RecordingOutput::begin(
    std::chrono::steady_clock::time_point origin) {
  if (!screen_) return {};
  return screen_->write_into(*screen_file_, origin);
}

fs::path RecordingOutput::voices_folder() const {
  // Only the last extension goes: "Call 2026-12-19 09.05.m4a" gives "Call 2026-12-19 09.05
  // voices".
  return plan_.path.parent_path() / (plan_.path.stem().string() + " voices");
}

std::expected<void, std::string> RecordingOutput::open_voice(const std::string& voice) {
  std::error_code error;
  fs::create_directories(voices_folder(), error);
  if (error) return std::unexpected(file_error_text(error.value()));
  if (!marked_incomplete_) {
    // Until every voice file is whole, the voices folder says so (a summary then hears the
    // mixed recording instead).
    std::ofstream(voices_folder() / kIncompleteMarker);
    marked_incomplete_ = true;
  }
  const std::string whose = file_name_part(plan_.voice_name ? plan_.voice_name(voice) : voice);
  fs::path path = voices_folder() / (whose + ".m4a");
  // Two voices may share a name: the second "Anna" gets "Anna (2).m4a". Only this recording's
  // voice files are compared.
  for (int n = 2; std::any_of(voice_files_.begin(), voice_files_.end(),
                              [&](const VoiceFile& v) { return v.path == path; });
       ++n) {
    path = voices_folder() / (whose + " (" + std::to_string(n) + ").m4a");
  }
  auto file = open_aac_file(writing_name(path));
  if (!file) return std::unexpected(file.error());
  // A voice heard late starts with the call's silence, so that every file keeps its time.
  const std::vector<float> silence(kRecordingRate / 10, 0.0f);
  // samples_ does not yet count the block being written, so the silence ends just where that block
  // starts. It goes out in tenths of a second, the last piece shorter if need be.
  for (std::uint64_t left = samples_; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, silence.size()));
    if (auto written = (*file)->write(std::span(silence).first(n)); !written) return written;
    left -= n;
  }
  voice_files_.push_back(VoiceFile{voice, std::move(path), std::move(*file)});
  return {};
}

std::expected<void, std::string> RecordingOutput::advance(std::size_t count) {
  if (screen_) {
    // Checked first, so a failed screen ends the call before more sound is taken from the mix.
    if (auto failed = screen_->failure()) return std::unexpected(*failed);
  }
  MixedBlock block = mix_.take(count);
  if (auto written = file_->write(block.mix); !written) return written;
  if (plan_.each_voice) {
    for (auto& [voice, samples] : block.voices) {
      auto it = std::find_if(voice_files_.begin(), voice_files_.end(),
                             [&](const VoiceFile& v) { return v.voice == voice; });
      if (it == voice_files_.end()) {
        if (auto opened = open_voice(voice); !opened) return opened;
        // open_voice appended the new file and may have moved the vector's storage, so the
        // iterator is fetched again.
        it = std::prev(voice_files_.end());
      }
      if (auto written = it->file->write(samples); !written) return written;
    }
  }
  // Counted last, because open_voice pads a new file with the samples before this block.
  samples_ += count;
  return {};
}

// The first failure is the one returned: the caller's, then the screen's, a voice file's or the
// main file's. Closing goes on after a failure, so the remaining files are still finished.
std::expected<SavedRecording, std::string> RecordingOutput::finish(
    std::optional<std::string> failure) {
  if (screen_) {
    // The pictures end first: the file is finished with the voices' last samples.
    if (auto failed = screen_->stop(); failed && !failure) failure = std::move(failed);
  }
  // Fixed before the voice files close, so one voice's failure does not hide an error from
  // finishing another file.
  const bool failed = failure.has_value();
  for (VoiceFile& voice : voice_files_) {
    auto closed = close_file(*voice.file, voice.path, failed);
    if (!closed && !failure) failure = closed.error();
    if (!closed) record_log()->warn("recording: voice file {}: {}", voice.path.string(), closed.error());
  }
  // After a failure the marker stays, and the voices folder still counts as incomplete.
  if (marked_incomplete_ && !failure) {
    std::error_code error;
    fs::remove(voices_folder() / kIncompleteMarker, error);
  }
  auto closed = close_file(*file_, plan_.path, failed);
  if (!closed) return std::unexpected(failure.value_or(closed.error()));
  if (failure) {
    record_log()->warn("recording: {}; kept what was written in {}", *failure,
                       plan_.path.string());
    return std::unexpected(*failure);
  }
  return SavedRecording{
      .path = plan_.path.string(), .seconds = samples_ / kRecordingRate, .bytes = *closed};
}

}  // namespace orvix_core::record
