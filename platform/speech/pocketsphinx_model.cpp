#include "platform/speech/pocketsphinx_model.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/speech/gguf_writer.h"

namespace speech {
namespace {

constexpr const char* kAcousticKey = "pocketsphinx.acoustic_model";
constexpr const char* kLanguageModelKey = "pocketsphinx.language_model";
constexpr const char* kDictionaryKey = "pocketsphinx.dictionary";
constexpr const char* kLanguagesKey = "pocketsphinx.languages";

// pocketsphinx keeps some process-wide state (its log target) while a decoder is made.
std::mutex& init_mutex() {
  static std::mutex mutex;
  return mutex;
}

class PocketsphinxSession final : public DecodingSession {
 public:
  explicit PocketsphinxSession(ps_decoder_t* decoder) : decoder_(decoder) {}
  ~PocketsphinxSession() override { ps_free(decoder_); }
  PocketsphinxSession(const PocketsphinxSession&) = delete;
  PocketsphinxSession& operator=(const PocketsphinxSession&) = delete;

  std::expected<RunResult, EngineError> run(std::span<const float> samples,
                                            const RunOptions&) override {
    pcm_.resize(samples.size());
    std::transform(samples.begin(), samples.end(), pcm_.begin(), [](float v) {
      if (!std::isfinite(v)) return std::int16_t{0};
      return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
    if (ps_start_utt(decoder_) < 0)
      return std::unexpected(EngineError{"run", Status::BackendFailure});
    if (!pcm_.empty() && ps_process_raw(decoder_, pcm_.data(), pcm_.size(), 0, 1) < 0) {
      ps_end_utt(decoder_);
      return std::unexpected(EngineError{"run", Status::BackendFailure});
    }
    if (ps_end_utt(decoder_) < 0)
      return std::unexpected(EngineError{"run", Status::BackendFailure});
    std::int32_t score = 0;
    const char* hypothesis = ps_get_hyp(decoder_, &score);
    return RunResult{hypothesis == nullptr ? std::string() : std::string(hypothesis)};
  }

 private:
  ps_decoder_t* const decoder_;
  std::vector<std::int16_t> pcm_;
};

std::optional<std::filesystem::path> path_value(const GgufFile& file, const char* key,
                                                const std::filesystem::path& folder) {
  const std::string* text = file.find_string(key);
  if (text == nullptr || text->empty() || text->find('\0') != std::string::npos)
    return std::nullopt;
  std::filesystem::path path(*text);
  return path.is_absolute() ? path : folder / path;
}

}  // namespace

PocketsphinxPaths debian_english_pocketsphinx() {
  const std::filesystem::path root = "/usr/share/pocketsphinx/model/en-us";
  return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

std::expected<void, GgufError> write_pocketsphinx_model(const std::filesystem::path& path,
                                                        const PocketsphinxPaths& paths,
                                                        const std::vector<std::string>& languages) {
  GgufWriter writer;
  writer.add("general.architecture", GgufValue{std::string(kPocketsphinxArchitecture)});
  writer.add("general.name", GgufValue{std::string("PocketSphinx US English")});
  writer.add(kAcousticKey, GgufValue{paths.acoustic_model.string()});
  writer.add(kLanguageModelKey, GgufValue{paths.language_model.string()});
  writer.add(kDictionaryKey, GgufValue{paths.dictionary.string()});
  writer.add(kLanguagesKey, gguf_string_array(languages));
  return writer.write(path);
}

std::expected<std::shared_ptr<PocketsphinxModel>, Status> PocketsphinxModel::from_file(
    const GgufFile& file, const std::filesystem::path& path) {
  const auto folder = path.parent_path();
  auto acoustic = path_value(file, kAcousticKey, folder);
  auto language_model = path_value(file, kLanguageModelKey, folder);
  auto dictionary = path_value(file, kDictionaryKey, folder);
  if (!acoustic || !language_model || !dictionary) return std::unexpected(Status::InvalidModel);
  std::error_code error;
  if (!std::filesystem::is_directory(*acoustic, error) ||
      !std::filesystem::is_regular_file(*language_model, error) ||
      !std::filesystem::is_regular_file(*dictionary, error)) {
    return std::unexpected(Status::FileUnreadable);
  }
  std::vector<std::string> languages;
  if (const GgufValue* value = file.find(kLanguagesKey)) {
    const GgufArray* array = value->as_array();
    if (array == nullptr || array->type != GgufType::String || !array->decoded) {
      return std::unexpected(Status::InvalidModel);
    }
    for (const auto& item : array->items) languages.push_back(*item.as_string());
  }
  const std::string* name = file.find_string("general.name");
  return std::make_shared<PocketsphinxModel>(
      name ? *name : std::string("pocketsphinx"),
      PocketsphinxPaths{*acoustic, *language_model, *dictionary}, std::move(languages));
}

PocketsphinxModel::PocketsphinxModel(std::string name, PocketsphinxPaths paths,
                                     std::vector<std::string> languages)
    : name_(std::move(name)), paths_(std::move(paths)), languages_(std::move(languages)) {}

std::expected<std::unique_ptr<DecodingSession>, EngineError> PocketsphinxModel::make_session() {
  std::lock_guard lock(init_mutex());
  const std::string hmm = paths_.acoustic_model.string();
  const std::string lm = paths_.language_model.string();
  const std::string dict = paths_.dictionary.string();
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                 "-dict", dict.c_str(), "-logfn", "/dev/null", nullptr);
  if (config == nullptr)
    return std::unexpected(EngineError{"session init", Status::BackendFailure});
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder holds its own reference
  if (decoder == nullptr)
    return std::unexpected(EngineError{"session init", Status::BackendFailure});
  return std::make_unique<PocketsphinxSession>(decoder);
}

std::expected<std::unique_ptr<VadStream>, EngineError> PocketsphinxModel::make_vad_stream() {
  return std::unexpected(EngineError{"vad session init", Status::WrongModelKind});
}

}  // namespace speech
