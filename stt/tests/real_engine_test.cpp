#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"
#include "stt/testing/manual_clock.h"
#include "stt/tests/session_fixture.h"

namespace orvix_stt {
namespace {

// Passes every call to the real engine and counts the frames its voice-activity streams take,
// so the test can keep its feeding within what the input channel holds.
class CountingEngine final : public speech::Engine {
 public:
  explicit CountingEngine(std::unique_ptr<speech::Engine> real) : real_(std::move(real)) {}

  std::expected<std::shared_ptr<speech::Model>, speech::EngineError> load_model(
      const std::filesystem::path& path, speech::Device device) override {
    auto model = real_->load_model(path, device);
    if (!model) return model;
    return std::make_shared<CountingModel>(std::move(*model), frames_);
  }

  [[nodiscard]] std::size_t frames() const { return *frames_; }

 private:
  using Counter = std::shared_ptr<std::atomic<std::size_t>>;

  class CountingStream final : public speech::VadStream {
   public:
    CountingStream(std::unique_ptr<speech::VadStream> real, Counter frames)
        : real_(std::move(real)), frames_(std::move(frames)) {}
    std::expected<std::vector<float>, speech::EngineError> feed(
        std::span<const float> frame) override {
      auto result = real_->feed(frame);
      ++*frames_;
      return result;
    }

   private:
    std::unique_ptr<speech::VadStream> real_;
    Counter frames_;
  };

  class CountingModel final : public speech::Model {
   public:
    CountingModel(std::shared_ptr<speech::Model> real, Counter frames)
        : real_(std::move(real)), frames_(std::move(frames)) {}
    std::string name() const override { return real_->name(); }
    std::string device_name() const override { return real_->device_name(); }
    std::vector<std::string> languages() const override { return real_->languages(); }
    std::expected<std::unique_ptr<speech::DecodingSession>, speech::EngineError> make_session()
        override {
      return real_->make_session();
    }
    std::expected<std::unique_ptr<speech::VadStream>, speech::EngineError> make_vad_stream()
        override {
      auto stream = real_->make_vad_stream();
      if (!stream) return stream;
      return std::make_unique<CountingStream>(std::move(*stream), frames_);
    }

   private:
    std::shared_ptr<speech::Model> real_;
    Counter frames_;
  };

  std::unique_ptr<speech::Engine> real_;
  Counter frames_ = std::make_shared<std::atomic<std::size_t>>(0);
};

bool has_any_word(const std::string& text, std::initializer_list<const char*> keys) {
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    for (const char* key : keys) {
      if (word == key) return true;
    }
  }
  return false;
}

// Two spoken sentences with silence between them, through the real Silero model and the
// pocketsphinx recogniser: two final lines, each with one of its sentence's key words.
TEST(SttRealEngine, TwoSentencesBecomeTwoFinalLines) {
  auto vad = speech::testing::built_vad_model();
  if (!vad) GTEST_SKIP() << "the Silero model could not be converted at build time (no npm access)";
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-stt-real-" + std::to_string(getpid()));
  auto recogniser = speech::testing::english_recogniser_model(folder);
  ASSERT_TRUE(recogniser) << "Debian's English pocketsphinx model is not installed";
  auto first =
      speech::testing::speak("Hello, this is a test of the speech recognition system.", kInputRate);
  auto second =
      speech::testing::speak("Good morning everyone, welcome to the meeting.", kInputRate);
  ASSERT_TRUE(first && second);

  std::vector<float> audio(kInputRate / 2, 0.0f);
  audio.insert(audio.end(), first->begin(), first->end());
  audio.insert(audio.end(), kInputRate * 3 / 2, 0.0f);
  audio.insert(audio.end(), second->begin(), second->end());
  audio.insert(audio.end(), kInputRate, 0.0f);
  // A faint noise floor under everything: every frame reaches the model and is counted.
  const auto floor = speech::testing::white_noise(audio.size(), 0.005f, 11);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] += floor[i];

  auto engine = std::make_shared<CountingEngine>(speech::make_local_engine());
  // A clock that stands still: no voice is ever silent for 800 ms however slowly a sanitizer
  // build runs the models, so only the segmenter decides where utterances end.
  testing::ManualClock clock;
  auto models = open_stt_session({*recogniser, *vad, "en"}, {.engine = engine, .clock = &clock});
  ASSERT_TRUE(models) << models.error().message;
  testing::Lines lines;
  auto session = start_stt_session(std::move(*models), lines.sink());
  ASSERT_TRUE(session) << session.error().message;
  // 10 ms chunks, a little faster than real time but never more than the input holds.
  for (std::size_t at = 0; at < audio.size(); at += 480) {
    feed_voice_audio(*session, "speaker",
                     std::span(audio).subspan(at, std::min<std::size_t>(480, audio.size() - at)));
    if ((at / 480) % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close_stt_session(*session);
  std::filesystem::remove_all(folder);

  std::vector<HeardLine> finals;
  for (const auto& line : lines.all()) {
    if (line.done && !line.text.empty()) finals.push_back(line);
  }
  ASSERT_EQ(finals.size(), 2u);
  EXPECT_TRUE(has_any_word(finals[0].text, {"hello", "this", "test", "recognition", "system"}))
      << finals[0].text;
  EXPECT_TRUE(has_any_word(finals[1].text, {"morning", "everyone", "welcome", "come", "meeting"}))
      << finals[1].text;
  EXPECT_LT(finals[0].id, finals[1].id);
}

}  // namespace
}  // namespace orvix_stt
