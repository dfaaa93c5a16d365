#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"
#include "stt/tests/session_fixture.h"

namespace orvix_stt {
namespace {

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

  std::shared_ptr<speech::Engine> engine = speech::make_local_engine();
  auto models = open_stt_session({*recogniser, *vad, "en"}, {.engine = engine});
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
  EXPECT_LT(finals[0].start, finals[1].start);
  EXPECT_NE(finals[0].id, finals[1].id);
}

}  // namespace
}  // namespace orvix_stt
