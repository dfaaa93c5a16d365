/*
 * Runs the converted Silero network over synthesised speech, silence and noise, and holds its
 * per-frame probabilities to loose bounds, not exact values. The fixture loads the model before
 * each test, and its helper opens a new stream per call, so no state passes from one signal to the
 * next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/spoken_audio.h"
#include "platform/speech/testing/test_models.h"

namespace speech {
namespace {

class SileroVadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto path = testing::built_vad_model();
    // A skip or a fatal failure in here keeps the test body from running, so the tests use model_
    // without a null check.
    if (!path)
      GTEST_SKIP() << "the Silero model could not be converted at build time (no npm access)";
    auto model = make_local_engine()->load_model(*path, Device::CpuOnly);
    ASSERT_TRUE(model) << model.error().message();
    model_ = *model;
  }

  // Speech probability of every 512-sample frame, from a fresh stream.
  std::vector<float> probabilities(const std::vector<float>& samples) {
    auto stream = model_->make_vad_stream();
    EXPECT_TRUE(stream);
    std::vector<float> out;
    // Only whole frames are fed; a shorter remainder is dropped, so 1000 samples give one
    // probability.
    for (std::size_t at = 0; at + kVadFrameSamples <= samples.size(); at += kVadFrameSamples) {
      auto p = (*stream)->feed(std::span(samples).subspan(at, kVadFrameSamples));
      EXPECT_TRUE(p);
      EXPECT_EQ(p->size(), 1u);
      out.push_back(p->empty() ? 0 : p->back());
    }
    return out;
  }

  std::shared_ptr<Model> model_;
};

float rms(std::span<const float> frame) {
  double sum = 0;
  for (float v : frame) sum += double(v) * v;
  return static_cast<float>(std::sqrt(sum / frame.size()));
}

TEST_F(SileroVadTest, HearsSpokenWordsAndNotTheSilenceAround) {
  auto speech =
      testing::speak("The weather is lovely today, let us go for a long walk.", kSampleRate);
  ASSERT_TRUE(speech) << speech.error();
  std::vector<float> audio(kSampleRate, 0.0f);  // one second of silence
  audio.insert(audio.end(), speech->begin(), speech->end());
  audio.insert(audio.end(), kSampleRate, 0.0f);
  auto p = probabilities(audio);

  const std::size_t lead = kSampleRate / kVadFrameSamples;  // whole frames of leading silence
  for (std::size_t i = 0; i < lead; ++i) EXPECT_LT(p[i], 0.35f) << "silent frame " << i;
  std::size_t loud = 0;
  std::size_t heard = 0;
  // At 16 kHz, frame 31 covers samples 15872 to 16383 and the speech starts at 16000, so this
  // mixed frame is in neither check.
  for (std::size_t i = lead + 1; i < p.size(); ++i) {
    // Pauses between words and the closing silence must not count as speech the network missed.
    if (rms(std::span(audio).subspan(i * kVadFrameSamples, kVadFrameSamples)) < 0.05f) continue;
    ++loud;
    if (p[i] > 0.5f) ++heard;
  }
  ASSERT_GT(loud, 20u);
  // Integer division rounds the bar down: 21 loud frames give 168 / 10 = 16, so at least 17 must
  // be heard.
  EXPECT_GT(heard, loud * 8 / 10) << heard << " of " << loud << " voiced frames above 0.5";
  // The tail settles back below the holding threshold.
  EXPECT_LT(p.back(), 0.35f);
}

TEST_F(SileroVadTest, WhiteNoiseIsNotSpeech) {
  auto p = probabilities(testing::white_noise(3 * kSampleRate, 0.1f, 7));
  EXPECT_LT(*std::max_element(p.begin(), p.end()), 0.35f);
}

TEST_F(SileroVadTest, StreamsKeepTheirOwnState) {
  auto speech = testing::speak("hello there", kSampleRate);
  ASSERT_TRUE(speech) << speech.error();
  auto first = probabilities(*speech);
  auto second = probabilities(*speech);
  EXPECT_EQ(first, second);  // a fresh stream starts from the same state
  auto stream = model_->make_vad_stream();
  // Less than one frame: feed must refuse it rather than wait for the rest.
  std::vector<float> short_frame(100);
  auto result = (*stream)->feed(short_frame);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "vad stream feed: invalid input (status 6)");
}

}  // namespace
}  // namespace speech
