/*
 * Builds the title and meta line of a recording from its stored record and from what is on disk
 * now. The file check comes first and its result is passed to the meta line, which itself reads no
 * files.
 */
#include "apps/desktop/src/state/call/recording_files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "platform/linux/credentials/utf8.h"

namespace orvix_desktop::call {

namespace fs = std::filesystem;

// Uses the overloads that report through `error`, so an unreadable or vanished path gives an empty
// result instead of an exception during rendering.
RecordingFileCheck check_recording_files(const orvix_core::store::RecordingFile& recording) {
  RecordingFileCheck check;
  std::error_code error;
  const fs::path path(recording.path);
  if (!recording.path.empty()) {
    // Only a regular file is a recording; a folder, a FIFO or a device in its place is no
    // more usable than a missing file, and the openers refuse it.
    const fs::file_status status = fs::status(path, error);
    if (!error && fs::is_regular_file(status)) {
      const std::uintmax_t size = fs::file_size(path, error);
      // The file can disappear between the status and the size call; `size` then stays empty.
      if (!error) check.size = size;
    }
  }
  if (recording.voices && !recording.voices->empty()) {
    check.voices_folder = fs::is_directory(fs::path(*recording.voices), error) && !error;
  }
  return check;
}

std::string recording_title(std::string_view path) {
  const fs::path name = fs::path(std::string(path)).filename();
  const std::string text = name.string();
  // "/a/b/" has an empty file name and "/a/.." has "..", neither of which would make a title.
  if (text.empty() || text == "." || text == "..") return "Recording";
  // Linux file names are plain bytes and need not be UTF-8, hence the conversion before display.
  return orvix_linux::credentials::utf8_lossy(name.stem().string());
}

std::string recording_meta(const orvix_core::store::RecordingFile& recording,
                           std::int64_t call_started, const RecordingFileCheck& check) {
  std::vector<std::string> parts;
  // Zero stands for an unknown call start. Otherwise `at` is added as seconds: a start of 1000 and
  // an `at` of 90 give the clock time of 1090.
  if (call_started != 0) {
    parts.push_back(local_time::clock_text(call_started + static_cast<std::int64_t>(recording.at)));
  }
  parts.push_back(duration_text(recording.duration_secs));
  parts.emplace_back(recording.screen ? "audio and screen" : "audio");
  if (check.voices_folder) parts.emplace_back("each voice too");
  // Tests whether a size is present, not its value, so an existing empty file still shows a size.
  parts.push_back(check.size ? ui::format_byte_size(*check.size) : std::string("moved or deleted"));
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += " · ";
    out += part;
  }
  return out;
}

}  // namespace orvix_desktop::call
