// The recordings of a folder, as the recordings view lists them, and where they are kept.
//
//   RecordingListing listing(folder);
//   while (auto file = next_recording_file(listing)) ...   // every "*.m4a", in listing order
//
// Entries come in the file system's order, unsorted; an entry that cannot be read is skipped,
// and a folder that cannot be opened lists nothing. Entries are not tested for being files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace orvix_core::record {

// One step through a folder: an entry's path, an entry that could not be read, or the end.
struct ListingStep {
  enum class Kind { kEntry, kUnreadable, kEnd };
  Kind kind = Kind::kEnd;
  std::filesystem::path path;  // set for kEntry
};

class RecordingListing {
 public:
  explicit RecordingListing(const std::filesystem::path& folder);
  // A listing over another source of steps, read until its first kEnd.
  explicit RecordingListing(std::function<ListingStep()> next);

 private:
  friend std::optional<std::filesystem::path> next_recording_file(RecordingListing& listing);
  std::function<ListingStep()> next_;  // empty once exhausted
};

// Whether a listed path is a recording: its extension (after the last dot, a leading dot not
// counting) is exactly "m4a".
[[nodiscard]] bool next_voice_file(const std::filesystem::path& path);

// The next recording of the listing, or nothing at its end (and from then on).
[[nodiscard]] std::optional<std::filesystem::path> next_recording_file(RecordingListing& listing);

// The default recordings folder: "Orvix" in the user's videos folder, which is XDG_VIDEOS_DIR
// of "user-dirs.dirs" in the configuration folder, else "Videos" in the home folder. None
// without a home folder.
[[nodiscard]] std::optional<std::filesystem::path> default_recordings_folder();

// The folder new recordings go to: the data-folder override's "Recordings" (ORVIX_DATA_DIR,
// else YANTCALL_DATA_DIR), else the folder the settings name, else the default folder, else
// "Videos/Orvix" relative to the working folder.
[[nodiscard]] std::filesystem::path recordings_folder_in_use(
    const std::optional<std::filesystem::path>& chosen);

// The videos folder named by the text of a "user-dirs.dirs" file ("$HOME/..." or an absolute
// path, quoted), with `home` for "$HOME"; none when the file names none.
[[nodiscard]] std::optional<std::filesystem::path> videos_folder_from_user_dirs(
    std::string_view text, const std::filesystem::path& home);

}  // namespace orvix_core::record
