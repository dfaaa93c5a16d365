// The recogniser backend over pocketsphinx, as an engine `Model`.
//
// Our GGUF wrapper file (architecture "pocketsphinx") names the acoustic model folder, the
// language model and the pronunciation dictionary, and lists the languages the model speaks.
// Relative paths are taken from the wrapper's folder. The model is immutable and shared between
// threads; each `DecodingSession` owns a pocketsphinx decoder of its own, used by one thread at
// a time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/speech/engine.h"
#include "platform/speech/gguf_file.h"

namespace speech {

inline constexpr const char* kPocketsphinxArchitecture = "pocketsphinx";

struct PocketsphinxPaths {
  std::filesystem::path acoustic_model;  // folder
  std::filesystem::path language_model;
  std::filesystem::path dictionary;
};

// Debian's US English model (package pocketsphinx-en-us).
[[nodiscard]] PocketsphinxPaths debian_english_pocketsphinx();

// Writes a wrapper file for a pocketsphinx model that speaks `languages`.
[[nodiscard]] std::expected<void, GgufError> write_pocketsphinx_model(
    const std::filesystem::path& path, const PocketsphinxPaths& paths,
    const std::vector<std::string>& languages = {"en"});

class PocketsphinxModel final : public Model {
 public:
  // Reads the wrapper's metadata; checks that the three parts exist. The error is the status.
  [[nodiscard]] static std::expected<std::shared_ptr<PocketsphinxModel>, Status> from_file(
      const GgufFile& file, const std::filesystem::path& path);

  PocketsphinxModel(std::string name, PocketsphinxPaths paths, std::vector<std::string> languages);

  [[nodiscard]] std::string name() const override { return name_; }
  [[nodiscard]] std::string device_name() const override { return "CPU"; }
  [[nodiscard]] std::vector<std::string> languages() const override { return languages_; }
  [[nodiscard]] std::expected<std::unique_ptr<DecodingSession>, EngineError> make_session()
      override;
  [[nodiscard]] std::expected<std::unique_ptr<VadStream>, EngineError> make_vad_stream() override;

 private:
  const std::string name_;
  const PocketsphinxPaths paths_;
  const std::vector<std::string> languages_;
};

}  // namespace speech
