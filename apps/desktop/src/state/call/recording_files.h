// What the Recordings tab of a past call says about each recording: its title, the file checks
// made anew at every render, and the meta line ("14:02 · 12 min · audio · 3 MB").
//
// The checks read file metadata on the calling thread (the UI thread while rendering); nothing
// is cached, so a recording moved away or brought back shows at the next render.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/history.h"

namespace orvix_desktop::call {

struct RecordingFileCheck {
  // The recording file's size; none when it is missing or not a regular file.
  std::optional<std::uint64_t> size;
  bool voices_folder = false;         // `voices` names an existing folder
};

// Reads the metadata of the recording file (following links) and of its voices folder.
[[nodiscard]] RecordingFileCheck check_recording_files(
    const orvix_core::store::RecordingFile& recording);

// The file name without its last extension ("call.2024.m4a" gives "call.2024", ".m4a" stays
// whole), ill-formed UTF-8 replaced; "Recording" for a path that ends in no file name.
[[nodiscard]] std::string recording_title(std::string_view path);

// The parts joined by " · ": the local clock time of the recording's start (only when the call
// has a start), its length, "audio and screen" or "audio", "each voice too" when the voices
// folder is there, and the file size or "moved or deleted".
[[nodiscard]] std::string recording_meta(const orvix_core::store::RecordingFile& recording,
                                         std::int64_t call_started,
                                         const RecordingFileCheck& check);

}  // namespace orvix_desktop::call
