/*
 * Builds the catalogue of models installed with the program and answers lookups in it. Candidate
 * folders are derived from the program's own path, each model file is searched for in them, and
 * its record is filled with the name, size and path found. The built-in catalogue does this once
 * and is then shared. The lookups return references or pointers into the catalogue they are given,
 * so that catalogue must outlive the results and its list must not change meanwhile.
 */
#include "core/models/speech_model.h"

#include <algorithm>

namespace orvix_core::models {
namespace {

// Follows links. A result of 0 stands for a missing file, an unreadable one, something other than
// a regular file, or an empty file; callers cannot tell these apart.
std::uint64_t regular_file_size(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error || !std::filesystem::is_regular_file(status)) return 0;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

// The bytes of the regular files below `folder`; 0 when it cannot be read.
std::uint64_t folder_size(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  // The error-code forms keep the walk from throwing on a file-system error. When a step fails the
  // loop ends, and the bytes counted so far are returned.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) total += regular_file_size(it->path());
  }
  return total;
}

// The first of `folders` that has `file`, else `file` in the first (or as it is, with none).
std::filesystem::path find_installed(const std::vector<std::filesystem::path>& folders,
                                     std::string_view file) {
  for (const auto& folder : folders) {
    // An empty file counts as not found, so the search goes on to the next folder.
    if (regular_file_size(folder / file) > 0) return folder / file;
  }
  return folders.empty() ? std::filesystem::path(file) : folders.front() / file;
}

SpeechModel installed_model(SpeechModel model, std::filesystem::path where) {
  model.file = where.filename().string();
  model.size = regular_file_size(where);
  // Moved last, since the file name and the size are both read from `where` first.
  model.installed = std::move(where);
  return model;
}

}  // namespace

std::vector<std::filesystem::path> installed_model_folders(const std::filesystem::path& program) {
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path bin = program.parent_path();
  // /usr/bin/orvix-desktop gives /usr/share/orvix-desktop. The folder is added without checking
  // that it exists.
  folders.push_back(bin.parent_path() / "share" / "orvix-desktop");
  std::error_code error;
  // Climbs from the program's folder to the nearest one holding a CMake cache: for
  // /src/build/app/orvix-desktop with the cache in /src/build, it adds /src/build/speech-models.
  // Only the nearest is used.
  for (std::filesystem::path folder = bin; !folder.empty(); folder = folder.parent_path()) {
    if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", error)) {
      folders.push_back(folder / "speech-models");
      break;
    }
    // The root is its own parent, so without this test the loop would never end there.
    if (folder == folder.parent_path()) break;
  }
  return folders;
}

Catalogue installed_catalogue(const std::vector<std::filesystem::path>& folders,
                              const std::filesystem::path& english_data) {
  Catalogue c;
  SpeechModel english = installed_model(
      SpeechModel{.id = "pocketsphinx-en-us",
                  .name = "English",
                  .maker = "CMU Sphinx",
                  .licence = "BSD-2-Clause",
                  .note = "US English. Comes with the program; runs on this computer.",
                  .languages = {"en"}},
      find_installed(folders, kInstalledEnglishFile));
  // A model file of 100 bytes with 900 bytes of data beside it gives 1000, while `size` stays 100
  // because it is compared with the file's exact length.
  english.disk_size = english.size + folder_size(english_data);
  c.speech.push_back(std::move(english));
  c.voice_activity = installed_model(SpeechModel{.id = "silero-vad-6.2",
                                                 .name = "Silero VAD",
                                                 .maker = "Silero",
                                                 .licence = "MIT",
                                                 .note = "Finds speech in each voice."},
                                     find_installed(folders, kInstalledVoiceActivityFile));
  return c;
}

const Catalogue& builtin_catalogue() {
  // A function-local static is initialised once even when several threads call first, and the
  // reference stays good until the program exits.
  static const Catalogue catalogue = [] {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return installed_catalogue(error ? std::vector<std::filesystem::path>{}
                                     : installed_model_folders(program));
  }();
  return catalogue;
}

const SpeechModel& recommended_model(const Catalogue& catalogue,
                                     const std::optional<std::string>& language) {
  if (language) {
    for (const SpeechModel& model : catalogue.speech) {
      // List order decides between models that share a language. The comparison is exact, so
      // "en-US" does not match "en" and ends at the default below.
      if (std::ranges::find(model.languages, *language) != model.languages.end()) return model;
    }
  }
  return catalogue.speech.front();
}

const SpeechModel* model_by_id(const Catalogue& catalogue, std::string_view id) {
  for (const SpeechModel& model : catalogue.speech) {
    // Points into the catalogue, which keeps ownership; an unknown id gives null, which callers
    // must test.
    if (model.id == id) return &model;
  }
  return nullptr;
}

}  // namespace orvix_core::models
