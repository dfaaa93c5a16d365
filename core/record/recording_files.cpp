#include "core/record/recording_files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orvix_core::record {
namespace {

// "user-dirs.dirs" is a few lines; anything much larger is not one.
constexpr std::uintmax_t kMaxUserDirsBytes = 64 * 1024;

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

}  // namespace

RecordingListing::RecordingListing(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (!error) entries_ = std::move(it);
}

bool next_voice_file(const std::filesystem::path& path) {
  return path.filename().extension() == ".m4a";
}

std::optional<std::filesystem::path> next_recording_file(RecordingListing& listing) {
  while (listing.entries_) {
    auto& it = *listing.entries_;
    if (it == std::filesystem::directory_iterator()) {
      listing.entries_.reset();
      break;
    }
    std::filesystem::path path = it->path();
    std::error_code error;
    it.increment(error);
    if (error) listing.entries_.reset();  // the rest cannot be read
    if (next_voice_file(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> videos_folder_from_user_dirs(
    std::string_view text, const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR=\"";
    if (!line.starts_with(kKey)) continue;
    const auto end = line.rfind('"');
    if (end == std::string::npos || end < kKey.size()) continue;
    std::string value = line.substr(kKey.size(), end - kKey.size());
    if (value.starts_with("$HOME")) {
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
