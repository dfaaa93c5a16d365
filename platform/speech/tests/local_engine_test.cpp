#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "platform/speech/gguf_writer.h"
#include "platform/speech/local_engine.h"
#include "platform/speech/log.h"
#include "platform/speech/pocketsphinx_model.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace speech {
namespace {

class LocalEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvix-engine-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_ = make_local_engine();
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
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

TEST_F(LocalEngineTest, RecogniserHearsKeyWordsOfASpokenSentence) {
  auto path = testing::english_recogniser_model(dir_);
  ASSERT_TRUE(path) << "Debian's English pocketsphinx model is not installed";
  auto model = engine_->load_model(*path, Device::Automatic);
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ((*model)->languages(), std::vector<std::string>{"en"});
  EXPECT_EQ((*model)->device_name(), "CPU");
  EXPECT_FALSE((*model)->name().empty());
  auto vad = (*model)->make_vad_stream();
  ASSERT_FALSE(vad);
  EXPECT_EQ(vad.error().message(),
            "vad session init: wrong kind of model for this operation (status 4)");

  auto session = (*model)->make_session();
  ASSERT_TRUE(session) << session.error().message();
  auto silence = (*session)->run(std::vector<float>(kSampleRate, 0.0f), {});
  ASSERT_TRUE(silence) << silence.error().message();

  auto speech =
      testing::speak("Hello, this is a test of the speech recognition system.", kSampleRate);
  ASSERT_TRUE(speech) << speech.error();
  auto result = (*session)->run(*speech, {.language = "en"});
  ASSERT_TRUE(result) << result.error().message();
  auto heard = words(result->text);
  int hits = 0;
  for (const char* key : {"hello", "test", "speech", "recognition", "system"}) {
    hits += std::count(heard.begin(), heard.end(), key) > 0;
  }
  EXPECT_GE(hits, 2) << "heard: " << result->text;
}

// An utterance fed as it grows (an interim a second, then the final) is heard as well as the
// whole one, and what another utterance left open does not leak into the next.
TEST_F(LocalEngineTest, RecogniserDecodesAGrowingUtteranceAsItArrives) {
  auto path = testing::english_recogniser_model(dir_);
  ASSERT_TRUE(path) << "Debian's English pocketsphinx model is not installed";
  auto model = engine_->load_model(*path, Device::Automatic);
  ASSERT_TRUE(model) << model.error().message();
  auto session = (*model)->make_session();
  ASSERT_TRUE(session) << session.error().message();
  auto speech =
      testing::speak("Hello, this is a test of the speech recognition system.", kSampleRate);
  ASSERT_TRUE(speech) << speech.error();
  auto other = testing::speak("Seven green bottles standing on the wall.", kSampleRate);
  ASSERT_TRUE(other) << other.error();
  auto key_hits = [](const std::string& text) {
    auto heard = words(text);
    int hits = 0;
    for (const char* key : {"hello", "test", "speech", "recognition", "system"})
      hits += std::count(heard.begin(), heard.end(), key) > 0;
    return hits;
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
    const std::size_t step = kSampleRate;
    for (std::size_t at = step; at < speech->size(); at += step) {
      auto partial = (*session)->run_growing(c.id, std::span(*speech).first(at), false, {});
      ASSERT_TRUE(partial) << partial.error().message();
      interim = partial->text;
    }
    auto final_result = (*session)->run_growing(c.id, *speech, true, {});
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
  // A whole run after an utterance left open hears only its own samples.
  auto open = (*session)->run_growing(9, *other, false, {});
  ASSERT_TRUE(open);
  auto again = (*session)->run(*speech, {});
  ASSERT_TRUE(again);
  const auto heard = words(again->text);
  for (const char* stray : {"seven", "green", "bottles", "wall"})
    EXPECT_EQ(std::count(heard.begin(), heard.end(), stray), 0) << again->text;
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
