/*
 * Decides which recordings folder the settings show and how its path is written. The overloads
 * with explicit folders depend on their arguments alone; the short ones ask the recording engine's
 * rule or read HOME.
 */
#include "apps/desktop/src/windows/settings/recording_folder.h"

#include <cstdlib>

#include "core/record/recording_files.h"

namespace orvix_desktop::settings {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

}  // namespace

fs::path folder_in_use(const orvix_core::store::RecordingSettings& recording,
                       const std::optional<fs::path>& data_dir,
                       const std::optional<fs::path>& default_folder) {
  if (data_dir) return *data_dir / "Recordings";
  if (recording.folder) return fs::path(*recording.folder);
  if (default_folder) return *default_folder;
  return fs::path("Videos") / "Orvix";
}

std::string folder_display_text(const fs::path& folder, const std::optional<fs::path>& home) {
  if (home && !home->empty()) {
    fs::path base = *home;
    if (!base.has_filename()) base = base.parent_path();  // "/home/ann/" is "/home/ann"
    // Compares whole components, so with home "/home/ann" the folder "/home/anna/x" does not match
    // and is shown in full.
    auto f = folder.begin();
    auto h = base.begin();
    for (; h != base.end() && f != folder.end() && *h == *f; ++h, ++f) {
    }
    // Home was matched to its end, and f stands at the first component below it:
    // "/home/ann/Videos/Orvix" becomes "~/Videos/Orvix", and home itself becomes "~/".
    if (h == base.end()) {
      fs::path rest;
      for (; f != folder.end(); ++f) rest /= *f;
      return "~/" + rest.string();
    }
  }
  return folder.string();
}

fs::path folder_in_use(const orvix_core::store::RecordingSettings& recording) {
  // The recorder writes where the engine's rule says; this page shows the same folder.
  std::optional<fs::path> chosen;
  if (recording.folder) chosen = fs::path(*recording.folder);
  return orvix_core::record::recordings_folder_in_use(chosen);
}

std::string folder_display_text(const fs::path& folder) {
  return folder_display_text(folder, env_path("HOME"));
}

}  // namespace orvix_desktop::settings
