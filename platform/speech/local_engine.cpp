/*
 * Loads a speech model from a GGUF file and picks the model class by the file's
 * general.architecture string. The file is parsed once, and the parsed result is handed to the
 * loader for that architecture.
 */
#include "platform/speech/local_engine.h"

#include <fmt/format.h>
#include "platform/speech/log.h"

#include "platform/speech/gguf_file.h"
#include "platform/speech/pocketsphinx_model.h"
#include "platform/speech/silero_vad_model.h"
#include "platform/speech/silero_weights.h"

namespace speech {
namespace {

class LocalEngine final : public Engine {
 public:
  std::expected<std::shared_ptr<Model>, EngineError> load_model(const std::filesystem::path& path,
                                                                Device) override {
    const std::string step = fmt::format("load {}", path.string());
    // The detail goes only to the debug log; the caller gets the step and the status.
    auto fail = [&](Status status, const std::string& detail) {
      log().debug("speech engine: {}: {}", step, detail);
      return std::unexpected(EngineError{step, status});
    };
    std::error_code error;
    // With the error_code overload a missing or unreachable path gives false and doesn't throw, so
    // it is reported as FileUnreadable, while a failure in open_gguf_file becomes InvalidModel.
    if (!std::filesystem::is_regular_file(path, error))
      return fail(Status::FileUnreadable, "no such file");
    auto file = open_gguf_file(path);
    if (!file) return fail(Status::InvalidModel, file.error().message);
    const std::string* architecture = file->find_string("general.architecture");
    if (architecture == nullptr) return fail(Status::InvalidModel, "no architecture");
    // Optional, unlike the architecture: null here only means the Silero model takes a default
    // name.
    const std::string* name = file->find_string("general.name");

    if (*architecture == "silero-vad") {
      auto weights = load_silero_weights(*file);
      if (!weights) return fail(Status::InvalidModel, weights.error().message);
      return std::make_shared<SileroVadModel>(name ? *name : "silero-vad", std::move(*weights));
    }
    if (*architecture == kPocketsphinxArchitecture) {
      auto model = PocketsphinxModel::from_file(*file, path);
      if (!model) return fail(model.error(), "bad recogniser wrapper");
      return std::shared_ptr<Model>(std::move(*model));
    }
    return fail(Status::UnsupportedArchitecture, fmt::format("architecture {}", *architecture));
  }
};

}  // namespace

std::unique_ptr<Engine> make_local_engine() { return std::make_unique<LocalEngine>(); }

}  // namespace speech
