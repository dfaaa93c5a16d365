#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>

#include "loaders/testing/library_in_process.h"
#include "platform/speech/gguf_writer.h"
#include "platform/speech/local_engine.h"
#include "platform/speech/log.h"
#include "platform/speech/pocketsphinx_model.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace speech {
namespace {

using orvix_testing::library_in_process;

class LocalEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvix-engine-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Debian's English recogniser, loaded through the engine; none, after a failure, without it.
  std::shared_ptr<Model> english_recogniser() {
    auto path = testing::english_recogniser_model(dir_);
    if (!path) {
      ADD_FAILURE() << "Debian's English pocketsphinx model is not installed";
      return nullptr;
    }
    auto model = engine_->load_model(*path, Device::Automatic);
    if (!model) {
      ADD_FAILURE() << model.error().message();
      return nullptr;
    }
    return std::move(*model);
  }

  // `text` as espeak-ng speaks it at the models' rate; none, after a failure, without espeak-ng.
  static std::vector<float> spoken(const std::string& text) {
    auto speech = testing::speak(text, kSampleRate);
    if (!speech) {
      ADD_FAILURE() << speech.error();
      return {};
    }
    return std::move(*speech);
  }

  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_ = make_local_engine();
};

// A meeting's opening, and its words a recogniser should catch.
constexpr const char* kMeeting =
    "Good morning everyone and welcome to the weekly meeting. Today we will talk about the "
    "new release, the open questions from last week, and the plans for the next month.";
constexpr std::initializer_list<const char*> kMeetingWords = {
    "morning", "everyone", "welcome",   "weekly", "meeting", "today", "talk", "new",
    "release", "open",     "questions", "last",   "week",    "plans", "next", "month"};

// Feeds `speech` to `session` as utterance `id` as it grows, a second more at a time, then whole
// as the final; `each` sees every interim. The final result, or the first error.
std::expected<RunResult, EngineError> run_as_it_grows(
    DecodingSession& session, std::uint64_t id, std::span<const float> speech,
    const std::function<void(const RunResult&)>& each = {}) {
  for (std::size_t at = kSampleRate; at < speech.size(); at += kSampleRate) {
    auto interim = session.run_growing(id, speech.first(at), false, {});
    if (!interim) return interim;
    if (each) each(*interim);
  }
  return session.run_growing(id, speech, true, {});
}

// Bytes the program's heap holds (every arena and the mapped blocks).
std::size_t heap_in_use() {
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What `make` gives, and in `held` the heap bytes that making it took.
template <class Make>
auto heap_held_by(Make make, std::size_t& held) {
  const std::size_t before = heap_in_use();
  auto made = make();
  held = heap_in_use() - std::min(before, heap_in_use());
  return made;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// How many of `keys` the recogniser's `text` holds.
int key_words_heard(const std::string& text, std::initializer_list<const char*> keys) {
  const auto heard = words(text);
  int hits = 0;
  for (const char* key : keys) hits += std::count(heard.begin(), heard.end(), key) > 0;
  return hits;
}

TEST_F(LocalEngineTest, LoadErrorsNameTheFileAndTheStatus) {
  const auto missing = dir_ / "missing.gguf";
  const auto garbage = dir_ / "garbage.gguf";
  std::ofstream(garbage) << "this is no model";
  // A speech model of an architecture this computer cannot run, as a real download would be.
  const auto parakeet = dir_ / "parakeet-tdt-0.6b-v3-Q8_0.gguf";
  GgufWriter foreign;
  foreign.add("general.architecture", GgufValue{std::string("parakeet")});
  ASSERT_TRUE(foreign.write(parakeet));
  const auto no_arch = dir_ / "no-architecture.gguf";
  ASSERT_TRUE(GgufWriter().write(no_arch));
  const auto bad_silero = dir_ / "bad-silero.gguf";
  GgufWriter silero;
  silero.add("general.architecture", GgufValue{std::string("silero-vad")});
  std::vector<float> basis(10);
  silero.add_f32_tensor("stft.basis", {10}, basis);
  ASSERT_TRUE(silero.write(bad_silero));
  const auto bad_paths = dir_ / "bad-paths.gguf";
  ASSERT_TRUE(
      write_pocketsphinx_model(bad_paths, {dir_ / "none", dir_ / "none.lm", dir_ / "none.dict"}));

  struct Case {
    std::filesystem::path path;
    std::string status;
  };
  const std::vector<Case> cases = {
      {missing, "cannot read the model file (status 1)"},
      {dir_, "cannot read the model file (status 1)"},
      {garbage, "not a valid model file (status 2)"},
      {parakeet, "model architecture not supported on this computer (status 3)"},
      {no_arch, "not a valid model file (status 2)"},
      {bad_silero, "not a valid model file (status 2)"},
      {bad_paths, "cannot read the model file (status 1)"},
  };
  // The reason behind each status goes to the debug log of the speech target.
  auto captured = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  captured->set_pattern("%n %l %v");
  const auto level = log().level();
  log().set_level(spdlog::level::debug);
  log().sinks().push_back(captured);
  for (const auto& c : cases) {
    auto model = engine_->load_model(c.path, Device::Automatic);
    ASSERT_FALSE(model) << c.path;
    EXPECT_EQ(model.error().message(), "load " + c.path.string() + ": " + c.status);
  }
  std::erase(log().sinks(), captured);
  log().set_level(level);
  const auto logged = captured->last_formatted();
  const std::string expected =
      "orvix_stt debug speech engine: load " + parakeet.string() + ": architecture parakeet";
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [&](const std::string& line) { return line.starts_with(expected); }));
}

// The build's wrapper (written without the engine, for the development server to serve) is the
// same file the engine's own writer makes, so the model downloaded in local runs loads alike.
TEST_F(LocalEngineTest, TheBuiltEnglishModelIsTheEnginesOwnWrapper) {
  auto built = testing::built_english_model();
  auto own = testing::english_recogniser_model(dir_);
  ASSERT_TRUE(own) << "Debian's English pocketsphinx model is not installed";
  ASSERT_TRUE(built) << "the build did not write its English model";
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(*built), bytes(*own));
  auto model = engine_->load_model(*built, Device::Automatic);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ((*model)->languages(), std::vector<std::string>{"en"});
}

std::size_t open_files() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

// pocketsphinx and the numeric libraries behind it come into the process with the first
// decoder, not with the program nor with loading the model, and leave it with the last
// decoder, with the log file pocketsphinx opened; a later decoder opens them again. Run in a
// process of its own, so that no earlier test has made a decoder yet.
TEST_F(LocalEngineTest, PocketsphinxIsInTheProcessWhileADecoderIs) {
  auto path = testing::english_recogniser_model(dir_);
  ASSERT_TRUE(path) << "Debian's English pocketsphinx model is not installed";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto model = engine_->load_model(*path, Device::Automatic);
        if (!model) std::exit(1);
        if (library_in_process("libpocketsphinx") || library_in_process("liblapack")) std::exit(2);
        const std::size_t files = open_files();
        for (int round = 0; round < 2; ++round) {
          auto first = (*model)->make_session();
          auto second = (*model)->make_session();
          if (!first || !second) std::exit(3);
          first->reset();
          if (!(*second)->run(std::vector<float>(kSampleRate / 10, 0.0f), {})) std::exit(4);
          if (!library_in_process("libpocketsphinx.so")) std::exit(5);
          second->reset();
          if (library_in_process("libpocketsphinx") || library_in_process("liblapack")) std::exit(6);
          if (open_files() != files) std::exit(7);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LocalEngineTest, RecogniserHearsKeyWordsOfASpokenSentence) {
  auto model = english_recogniser();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->languages(), std::vector<std::string>{"en"});
  EXPECT_EQ(model->device_name(), "CPU");
  EXPECT_FALSE(model->name().empty());
  auto vad = model->make_vad_stream();
  ASSERT_FALSE(vad);
  EXPECT_EQ(vad.error().message(),
            "vad session init: wrong kind of model for this operation (status 4)");

  auto session = model->make_session();
  ASSERT_TRUE(session) << session.error().message();
  auto silence = (*session)->run(std::vector<float>(kSampleRate, 0.0f), {});
  ASSERT_TRUE(silence) << silence.error().message();

  auto speech =
      testing::speak("Hello, this is a test of the speech recognition system.", kSampleRate);
  ASSERT_TRUE(speech) << speech.error();
  auto result = (*session)->run(*speech, {.language = "en"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_GE(key_words_heard(result->text, {"hello", "test", "speech", "recognition", "system"}), 2)
      << "heard: " << result->text;
}

// An utterance fed as it grows (an interim a second, then the final) is heard as well as the
// whole one, and what another utterance left open does not leak into the next.
TEST_F(LocalEngineTest, RecogniserDecodesAGrowingUtteranceAsItArrives) {
  auto model = english_recogniser();
  ASSERT_TRUE(model);
  auto session = model->make_session();
  ASSERT_TRUE(session) << session.error().message();
  auto speech =
      testing::speak("Hello, this is a test of the speech recognition system.", kSampleRate);
  ASSERT_TRUE(speech) << speech.error();
  auto other = testing::speak("Seven green bottles standing on the wall.", kSampleRate);
  ASSERT_TRUE(other) << other.error();
  auto key_hits = [](const std::string& text) {
    return key_words_heard(text, {"hello", "test", "speech", "recognition", "system"});
  };
  auto whole = (*session)->run(*speech, {});
  ASSERT_TRUE(whole) << whole.error().message();

  struct Case {
    const char* what;
    std::span<const float> before;  // left open under `before_id` first
    std::uint64_t before_id;
    std::uint64_t id;
  };
  const std::span<const float> none;
  for (const Case& c :
       {Case{"a fresh session", none, 0, 2},
        Case{"after another utterance left open", std::span(*other).first(other->size() / 2), 1, 3},
        Case{"the same utterance fed from its start again",
             std::span(*speech).first(3 * kSampleRate), 4, 4}}) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) {
      auto open = (*session)->run_growing(c.before_id, c.before, false, {});
      ASSERT_TRUE(open) << open.error().message();
    }
    std::string interim;
    auto final_result = run_as_it_grows(**session, c.id, *speech,
                                        [&](const RunResult& partial) { interim = partial.text; });
    ASSERT_TRUE(final_result) << final_result.error().message();
    EXPECT_FALSE(interim.empty());
    EXPECT_GE(key_hits(final_result->text), std::min(key_hits(whole->text), 2))
        << "heard: " << final_result->text << " / whole: " << whole->text;
    const auto heard = words(final_result->text);
    for (const char* stray : {"seven", "green", "bottles", "wall"})
      EXPECT_EQ(std::count(heard.begin(), heard.end(), stray), 0) << final_result->text;
    for (const char* key : {"hello", "test", "speech", "recognition", "system"})
      EXPECT_LE(std::count(heard.begin(), heard.end(), key), 1) << final_result->text;
  }
  // A whole run after an utterance left open hears only its own samples, and normalises them
  // by their own mean as the first whole run did, not by the running mean of the pieces.
  auto open = (*session)->run_growing(9, *other, false, {});
  ASSERT_TRUE(open);
  auto again = (*session)->run(*speech, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, whole->text);
  const auto heard = words(again->text);
  for (const char* stray : {"seven", "green", "bottles", "wall"})
    EXPECT_EQ(std::count(heard.begin(), heard.end(), stray), 0) << again->text;
}

// A voice's first utterance, fed as it grows, is heard about as well as decoded whole even when
// the voice is far quieter or louder than the recordings the model learnt from: the live
// decode normalises each piece by the mean of the utterance so far, where the model's initial
// mean would spoil most of the words.
TEST_F(LocalEngineTest, RecogniserFollowsAQuietOrLoudVoiceFromItsFirstUtterance) {
  auto model = english_recogniser();
  ASSERT_TRUE(model);
  const std::vector<float> meeting = spoken(kMeeting);
  ASSERT_FALSE(meeting.empty());
  auto key_hits = [](const std::string& text) { return key_words_heard(text, kMeetingWords); };
  for (const float gain : {0.05f, 4.0f}) {
    SCOPED_TRACE(gain);
    std::vector<float> speech(meeting);
    for (float& sample : speech) sample = std::clamp(sample * gain, -1.0f, 1.0f);
    auto whole_session = model->make_session();
    auto live_session = model->make_session();
    ASSERT_TRUE(whole_session && live_session);
    auto whole = (*whole_session)->run(speech, {});
    ASSERT_TRUE(whole) << whole.error().message();
    auto live = run_as_it_grows(**live_session, 1, speech);
    ASSERT_TRUE(live) << live.error().message();
    EXPECT_GE(key_hits(whole->text), 10) << "whole: " << whole->text;
    EXPECT_GE(key_hits(live->text), key_hits(whole->text) - 2)
        << "live: " << live->text << " / whole: " << whole->text;
  }
}

// The decoder takes from the dictionary only the words its language model knows: the rest
// cannot be heard and would cost its memory for nothing (the Debian dictionary has twice the
// words of its language model). A small language model and a dictionary as people write them
// (a comment, an alternative pronunciation given alone, Windows line ends, a tab, a phone the
// acoustic model lacks, words the language model does not know) give a recogniser that hears
// the words; with a hundred thousand more words it holds no more.
TEST_F(LocalEngineTest, RecogniserTakesTheDictionaryWordsOfItsLanguageModel) {
  auto paths = debian_english_pocketsphinx();
  std::error_code error;
  if (!std::filesystem::is_regular_file(paths.dictionary, error))
    GTEST_SKIP() << "Debian's English pocketsphinx model is not installed";
  const auto debian_dictionary = paths.dictionary;
  paths.language_model = dir_ / "small.lm";
  std::ofstream(paths.language_model) << "\\data\\\nngram 1=8\n\n\\1-grams:\n"
                                         "-1.0 </s>\n-99 <s>\n-1.0 hello\n-1.0 world\n"
                                         "-1.0 speech\n-1.0 recognition\n-1.0 test\n"
                                         "-1.0 system\n\n\\end\\\n";
  const std::string small =
      "## words the model speaks\n"
      "hello HH AH L OW\r\n"
      "hello(2) HH EH L OW\r\n"
      "world W ER L D\n"
      "speech(2) S P IY CH\n"
      "recognition R EH K AH G N IH SH AH N\n"
      "test T EH S T\n"
      "system\tS IH S T AH M\n"
      "bottles B AA T AH L Z\n"
      "wall W AO L XX\n";
  std::ifstream debian(debian_dictionary);
  const std::string many = small + std::string(std::istreambuf_iterator<char>(debian), {});
  auto speech = testing::speak("Hello world, this is a test of the speech recognition system.",
                               kSampleRate);
  ASSERT_TRUE(speech) << speech.error();

  struct Case {
    const char* what;
    const std::string& dictionary;
    std::size_t held = 0;  // heap bytes the session holds
  };
  Case cases[] = {{"the words alone", small}, {"the words in the Debian dictionary", many}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    paths.dictionary = dir_ / "words.dict";
    std::ofstream(paths.dictionary, std::ios::binary) << c.dictionary;
    const auto path = dir_ / "small.gguf";
    ASSERT_TRUE(write_pocketsphinx_model(path, paths));
    auto model = engine_->load_model(path, Device::Automatic);
    ASSERT_TRUE(model) << model.error().message();
    auto session = heap_held_by([&] { return (*model)->make_session(); }, c.held);
    ASSERT_TRUE(session) << session.error().message();

    auto result = (*session)->run(*speech, {});
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_GE(key_words_heard(result->text,
                              {"hello", "world", "speech", "recognition", "test", "system"}),
              4)
        << "heard: " << result->text;
    const auto heard = words(result->text);
    for (const auto& word : heard) {
      EXPECT_TRUE(word == "hello" || word == "world" || word == "speech" ||
                  word == "recognition" || word == "test" || word == "system")
          << word << " in: " << result->text;
    }
  }
  // Taken in, the Debian dictionary costs some 40 MB here (its words and the search tables
  // sized for them).
  EXPECT_LT(cases[1].held, cases[0].held + 2 * 1024 * 1024)
      << cases[0].held << " and " << cases[1].held << " bytes";

  // A dictionary gone since the model was loaded gives no decoder.
  auto model = engine_->load_model(dir_ / "small.gguf", Device::Automatic);
  ASSERT_TRUE(model) << model.error().message();
  std::filesystem::remove(paths.dictionary);
  auto unreadable = (*model)->make_session();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().step, "session init");
}

// Of a large language model, the decoder takes the most probable words only: with all the
// 72,545 words of Debian's model it held about 80 MB of heap, with its most probable ones it
// holds under 50 MB. The words people say most are still heard.
TEST_F(LocalEngineTest, RecogniserOfALargeModelHoldsItsCommonWordsOnly) {
  auto model = english_recogniser();
  ASSERT_TRUE(model);
  auto spoken = testing::speak(
      "Could you send me the link to the document after the call? We need to finish the "
      "report before Friday.",
      kSampleRate);
  ASSERT_TRUE(spoken) << spoken.error();

  std::size_t held = 0;
  auto session = heap_held_by([&] { return model->make_session(); }, held);
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_LT(held, std::size_t{60} << 20) << held << " bytes";

  auto heard = (*session)->run(*spoken, {});
  ASSERT_TRUE(heard) << heard.error().message();
  EXPECT_GE(key_words_heard(heard->text,
                            {"send", "link", "document", "call", "finish", "report", "friday"}),
            4)
      << "heard: " << heard->text;
}

// The longest utterance the transcript sends (25 s of unbroken speech, an interim a second) is
// heard in full, and the decoder's tables grow by a bounded amount over it: the backpointer
// table, the lattice and the second pass grow with every word that ends within the word-exit
// beam, and pocketsphinx's default beam let them take about 18 MB of heap over it.
TEST_F(LocalEngineTest, RecogniserHearsTheLongestUtteranceInBoundedMemory) {
  auto model = english_recogniser();
  ASSERT_TRUE(model);
  const std::vector<float> meeting = spoken(kMeeting);
  ASSERT_FALSE(meeting.empty());
  std::vector<float> speech;
  while (speech.size() < 25 * std::size_t(kSampleRate))
    speech.insert(speech.end(), meeting.begin(), meeting.end());
  speech.resize(25 * std::size_t(kSampleRate));

  auto session = model->make_session();
  ASSERT_TRUE(session) << session.error().message();
  const std::size_t before = heap_in_use();
  std::size_t most = before;
  auto heard = run_as_it_grows(**session, 1, speech,
                               [&](const RunResult&) { most = std::max(most, heap_in_use()); });
  ASSERT_TRUE(heard) << heard.error().message();
  most = std::max(most, heap_in_use());

  // The sentence comes nearly three times; its words are heard every time.
  const auto text = words(heard->text);
  for (const char* key : {"everyone", "today", "talk", "questions", "week", "plans"})
    EXPECT_GE(std::count(text.begin(), text.end(), key), 2) << key << " in: " << heard->text;
  EXPECT_LT(most - before, std::size_t{13} << 20) << most - before << " bytes";
}

TEST_F(LocalEngineTest, VoiceActivityModelMakesNoDecodingSession) {
  auto path = testing::built_vad_model();
  if (!path)
    GTEST_SKIP() << "the Silero model could not be converted at build time (no npm access)";
  auto model = engine_->load_model(*path, Device::CpuOnly);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_TRUE((*model)->languages().empty());
  auto session = (*model)->make_session();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message(),
            "session init: wrong kind of model for this operation (status 4)");
}

}  // namespace
}  // namespace speech
