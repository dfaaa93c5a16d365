#pragma once

// The catalogue of speech models: the speech-recognition models the user chooses between and
// the voice-activity model that every speech session loads beside them.
//
// Records are immutable and live as long as their catalogue; a model is handed around by
// reference and identified by its id. `builtin_catalogue()` is the program's own: the models
// installed with it, which this computer's engine runs, and nothing to download. A catalogue
// file (a development server's, say) can list models to download instead, and tests build a
// `Catalogue` of their own, passed wherever the built-in one would go.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_core::models {

struct SpeechModel {
  std::string id;                      // stable; kept in the transcription settings
  std::string name;                    // shown to the user
  std::string maker;                   // shown to the user
  std::string licence;                 // licence identifier
  std::string note;                    // one-line description
  std::vector<std::string> languages;  // lowercase codes; empty for the voice-activity model
  std::string file;                    // file name inside the models folder
  std::string url;                     // where the file is downloaded from
  std::string sha256;                  // digest of the complete file, 64 lowercase hex characters
  std::uint64_t size = 0;              // exact length of the complete file in bytes
  // A model installed with the program: its file there, never downloaded, removed or stamped
  // (`file`, `url` and `sha256` go unused). Empty for a model of the models folder.
  std::filesystem::path installed;
  // The bytes it takes on this computer with the data its file names (a recogniser's model
  // folder); 0 when that is the file's size.
  std::uint64_t disk_size = 0;
};

struct Catalogue {
  // The speech models in preference order: the first is the default and wins every language
  // it knows over the later ones.
  std::vector<SpeechModel> speech;
  SpeechModel voice_activity;
};

// The file names of the models installed with the program.
inline constexpr std::string_view kInstalledEnglishFile = "pocketsphinx-en-us.gguf";
inline constexpr std::string_view kInstalledVoiceActivityFile = "silero-vad-v6.2-F32.gguf";
// Where Debian's US English pocketsphinx model (package pocketsphinx-en-us) keeps its data.
inline constexpr std::string_view kDebianEnglishFolder = "/usr/share/pocketsphinx/model/en-us";

// The folders where the program's own model files may be, in order: `<prefix>/share/
// orvix-desktop` of an installed program (`<prefix>/bin/orvix-desktop`), and the
// "speech-models" folder of the build tree the program was built in (a run from the tree).
[[nodiscard]] std::vector<std::filesystem::path> installed_model_folders(
    const std::filesystem::path& program);

// The English recogniser (CMU Sphinx) and Silero VAD as installed in the first of `folders`
// that has each file, with their sizes as found; a model found nowhere names its file in the
// first folder and counts as missing. Reads the file system only.
[[nodiscard]] Catalogue installed_catalogue(const std::vector<std::filesystem::path>& folders,
                                            const std::filesystem::path& english_data =
                                                std::filesystem::path(kDebianEnglishFolder));

// The program's catalogue: `installed_catalogue` of the folders beside this program, made once.
[[nodiscard]] const Catalogue& builtin_catalogue();

// The speech model for a spoken language (none: detect automatically). Exact comparison of
// codes; a code no model knows gets the default model. `catalogue.speech` is not empty.
[[nodiscard]] const SpeechModel& recommended_model(const Catalogue& catalogue,
                                                   const std::optional<std::string>& language);

// The speech model with exactly this id; never the voice-activity model.
[[nodiscard]] const SpeechModel* model_by_id(const Catalogue& catalogue, std::string_view id);

}  // namespace orvix_core::models
