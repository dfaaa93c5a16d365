#include "platform/speech/pocketsphinx_model.h"

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/speech/gguf_writer.h"
#include "platform/speech/pocketsphinx_library.h"
#include "platform/speech/pocketsphinx_session.h"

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

// The search the decoder runs: n-grams of the language model.
constexpr const char* kSearch = "ngram";

// How many words the decoder takes at most: the language model's most probable ones that the
// dictionary pronounces. Every word costs the decoder memory (its lexicon tree, the tables sized
// by the dictionary, the dictionary itself) and search time, while the rare words are seldom
// said. Of Debian's 72,545 words, the most probable 12,000 carry 97.5% of the probability of a
// word; the decoder holds some 32 MB less than with all of them, and hears our spoken test
// sentences as well.
constexpr std::size_t kMostWords = 12000;

// A dictionary line as the word, its alternative's mark and its phones; none for a line
// pocketsphinx would not read (a comment, a word alone).
struct Pronunciation {
  std::string_view word;   // without an alternative's "(2)"
  std::size_t word_end;    // where the word with its mark ends in the line
  std::size_t phones_begin;
};

std::optional<Pronunciation> pronunciation(std::string_view line) {
  constexpr std::string_view kBlank = " \t\r";
  const auto word_end = line.find_first_of(kBlank);
  if (word_end == 0 || word_end == std::string_view::npos) return std::nullopt;
  const std::string_view word = line.substr(0, word_end);
  if (word.starts_with("##") || word.starts_with(";;")) return std::nullopt;
  const auto phones_begin = line.find_first_not_of(kBlank, word_end);
  if (phones_begin == std::string_view::npos) return std::nullopt;
  return Pronunciation{word.substr(0, word.find('(')), word_end, phones_begin};
}

// Which of the language model's words (by their id) the decoder takes: the `most` most probable
// ones alone, by their unigram probability, among those `pronounced` (ties to the lower id).
std::vector<bool> most_probable(ngram_model_t& lm, const std::vector<bool>& pronounced,
                                std::size_t most) {
  std::vector<std::pair<std::int32_t, std::int32_t>> ranked;  // log probability, word id
  for (std::size_t id = 0; id < pronounced.size(); ++id) {
    if (!pronounced[id]) continue;
    std::int32_t used = 0;
    const auto wid = static_cast<std::int32_t>(id);
    ranked.emplace_back(ngram_ng_prob(&lm, wid, nullptr, 0, &used), wid);
  }
  auto more_probable = [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  if (ranked.size() > most) {
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(most),
                     ranked.end(), more_probable);
    ranked.resize(most);
  }
  std::vector<bool> kept(pronounced.size());
  for (const auto& [probability, wid] : ranked) kept[static_cast<std::size_t>(wid)] = true;
  return kept;
}

// Adds the pronunciations of the dictionary (alternative ones, "read(2)", under their word) of
// the language model's `most` most probable words. The decoder cannot recognise a word the
// language model lacks, and the whole dictionary (twice the words) would cost its memory for
// nothing. Lines pocketsphinx would refuse (an unknown phone, a word given twice) are skipped as
// it skips them. False when the dictionary cannot be read.
bool add_likely_words(ps_decoder_t* decoder, ngram_model_t& lm,
                      const std::filesystem::path& dictionary, std::size_t most) {
  std::unordered_map<std::string_view, std::int32_t> ids;  // the language model's words
  const std::int32_t unigrams = std::max<std::int32_t>(
      0, static_cast<std::int32_t>(ngram_model_get_counts(&lm)[0]));
  ids.reserve(static_cast<std::size_t>(unigrams));
  for (std::int32_t i = 0; i < unigrams; ++i) {
    if (const char* word = ngram_word(&lm, i)) ids.emplace(word, i);
  }
  auto id_of = [&ids](std::string_view word) {
    const auto found = ids.find(word);
    return found == ids.end() ? std::optional<std::size_t>()
                              : std::optional<std::size_t>(found->second);
  };
  // The words are ranked among those the dictionary pronounces, then their lines are read again.
  // Keeping every line from the first read would hold some 7 MB of small blocks until the
  // ranking is done, and the heap keeps them through the call; the second read comes from the
  // page cache.
  std::vector<bool> pronounced(static_cast<std::size_t>(unigrams));
  {
    std::ifstream in(dictionary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
      const auto entry = pronunciation(line);
      if (!entry) continue;
      if (const auto id = id_of(entry->word)) pronounced[*id] = true;
    }
    if (in.bad()) return false;
  }
  const std::vector<bool> kept = most_probable(lm, pronounced, most);
  std::ifstream in(dictionary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    const auto entry = pronunciation(line);
    if (!entry) continue;
    const auto id = id_of(entry->word);
    if (!id || !kept[*id]) continue;
    line[entry->word_end] = '\0';  // the word and its phones as two C strings of the line
    ps_add_word(decoder, line.c_str(), line.c_str() + entry->phones_begin, FALSE);
  }
  return !in.bad();
}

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
  if (auto why = hold_pocketsphinx()) {
    return std::unexpected(EngineError{"session init (" + *why + ")", Status::BackendFailure});
  }
  auto failed = [] { return std::unexpected(EngineError{"session init", Status::BackendFailure}); };
  auto failed_before_session = [&failed] {
    release_pocketsphinx();
    return failed();
  };
  // The decoder starts with the acoustic model and the filler words only; the language model
  // and the words it knows come after.
  //
  // The word-exit beam is tighter than pocketsphinx's 7e-29: each frame, every word ending
  // within the beam takes an entry in the backpointer table, and the table, the word lattice
  // and the second pass grow with them over an utterance. At 1e-20 the longest utterance (25 s
  // of speech) costs about 10 MB instead of 18 MB, and the same words are heard.
  const std::string hmm = paths_.acoustic_model.string();
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-wbeam", "1e-20",
                                 "-logfn", "/dev/null", nullptr);
  if (config == nullptr) return failed_before_session();
  ps_decoder_t* decoder = ps_init(config);
  if (decoder == nullptr) {
    cmd_ln_free_r(config);
    return failed_before_session();
  }
  // Frees the decoder and releases the library.
  std::unique_ptr<DecodingSession> session = make_pocketsphinx_session(decoder);
  if (!session) return failed();
  ngram_model_t* lm = ngram_model_read(config, paths_.language_model.string().c_str(), NGRAM_AUTO,
                                       ps_get_logmath(decoder));
  cmd_ln_free_r(config);  // the decoder holds its own reference
  if (lm == nullptr) return failed();
  const bool words_added = add_likely_words(decoder, *lm, paths_.dictionary, kMostWords);
  // The search holds the language model from here on.
  const bool searching = words_added && ps_set_lm(decoder, kSearch, lm) >= 0 &&
                         ps_set_search(decoder, kSearch) >= 0;
  ngram_model_free(lm);
  if (!searching) return failed();
  return session;
}

std::expected<std::unique_ptr<VadStream>, EngineError> PocketsphinxModel::make_vad_stream() {
  return std::unexpected(EngineError{"vad session init", Status::WrongModelKind});
}

}  // namespace speech
