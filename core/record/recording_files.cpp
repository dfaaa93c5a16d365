/*
 * Walks a folder step by step for recordings and works out where recordings are kept. A listing
 * holds a step function, either a directory reader or one given by the caller, and each request
 * pulls steps from it until one is a recording. The folder comes from data-folder variables, the
 * caller's choice or the home folder's configuration, tried in that order, with no test that it
 * exists.
 */
#include "core/record/recording_files.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace orvix_core::record {
namespace {

// "user-dirs.dirs" is a few lines; anything much larger is not one.
constexpr std::uintmax_t kMaxUserDirsBytes = 64 * 1024;

// The size is checked first, so an oversized file is refused unread. An empty file gives an empty
// string, not nullopt.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxUserDirsBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder whose entries keep failing this many times in a row is read no further.
constexpr int kMaxFailuresInARow = 64;

// The entries of one open folder, "." and ".." left out.
class FolderSteps {
 public:
  explicit FolderSteps(const std::filesystem::path& folder)
      : folder_(folder), dir_(::opendir(folder.c_str()), &::closedir) {}

  ListingStep operator()() {
    while (dir_ && failures_ < kMaxFailuresInARow) {
      // readdir returns null both at the end and on failure, and only errno tells them apart, so
      // it is cleared before each call.
      errno = 0;
      const dirent* entry = ::readdir(dir_.get());
      if (entry == nullptr) {
        if (errno == 0) break;
        // The 64th failure in a row is still reported as unreadable; the next call finds the limit
        // reached and ends the listing.
        ++failures_;
        return {ListingStep::Kind::kUnreadable, {}};
      }
      failures_ = 0;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      return {ListingStep::Kind::kEntry, folder_ / entry->d_name};
    }
    // Later calls find no folder, skip the loop and report the end again.
    dir_.reset();
    return {};
  }

 private:
  std::filesystem::path folder_;
  // Shared because std::function needs a copyable callable; copies read on from the same directory
  // position.
  std::shared_ptr<DIR> dir_;
  int failures_ = 0;
};

}  // namespace

RecordingListing::RecordingListing(const std::filesystem::path& folder)
    : next_(FolderSteps(folder)) {}

RecordingListing::RecordingListing(std::function<ListingStep()> next) : next_(std::move(next)) {}

// A file still being written ends in ".m4a.tmp", so its extension is ".tmp" and it is not listed.
bool next_voice_file(const std::filesystem::path& path) {
  return path.filename().extension() == ".m4a";
}

std::optional<std::filesystem::path> next_recording_file(RecordingListing& listing) {
  while (listing.next_) {
    ListingStep step = listing.next_();
    switch (step.kind) {
      case ListingStep::Kind::kEnd:
        // Dropping the step function ends the loop, and later calls return nothing at once.
        listing.next_ = nullptr;
        break;
      case ListingStep::Kind::kUnreadable:
        break;  // that entry only; the rest of the folder is still listed
      case ListingStep::Kind::kEntry:
        if (next_voice_file(step.path)) return std::move(step.path);
        break;
    }
  }
  return std::nullopt;
}

// The last usable line wins, and an unusable one leaves an earlier find in place. A line must
// start with the key, so an indented or commented one is skipped.
std::optional<std::filesystem::path> videos_folder_from_user_dirs(
    std::string_view text, const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR=\"";
    if (!line.starts_with(kKey)) continue;
    const auto end = line.rfind('"');
    // With only the opening quote, rfind gives index 15, below the 16-character key, so the line
    // is skipped.
    if (end == std::string::npos || end < kKey.size()) continue;
    std::string value = line.substr(kKey.size(), end - kKey.size());
    if (value.starts_with("$HOME")) {
      // For "$HOME/Films" the rest is "/Films"; its slashes are stripped because joining an
      // absolute path would replace home. "$HOMES" leaves "S" and is refused.
      std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      // "$HOME/" alone names the home folder itself.
      found = rest.empty() ? home : home / rest;
    } else if (value.starts_with("/")) {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

std::filesystem::path recordings_folder_in_use(const std::optional<std::filesystem::path>& chosen) {
  for (const char* name : {"ORVIX_DATA_DIR", "YANTCALL_DATA_DIR"}) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    if (value != nullptr && *value != '\0') return std::filesystem::path(value) / "Recordings";
  }
  if (chosen) return *chosen;
  return default_recordings_folder().value_or(std::filesystem::path("Videos") / "Orvix");
}

// A relative HOME counts as none, and a relative XDG_CONFIG_HOME gives way to ".config" in the
// home folder.
std::optional<std::filesystem::path> default_recordings_folder() {
  const char* home_env = std::getenv("HOME");
  if (home_env == nullptr || *home_env != '/') return std::nullopt;
  const std::filesystem::path home(home_env);
  const char* config_env = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path config = (config_env != nullptr && *config_env == '/')
                                           ? std::filesystem::path(config_env)
                                           : home / ".config";
  std::optional<std::filesystem::path> videos;
  if (auto text = read_small_file(config / "user-dirs.dirs")) {
    videos = videos_folder_from_user_dirs(*text, home);
  }
  return videos.value_or(home / "Videos") / "Orvix";
}

}  // namespace orvix_core::record
