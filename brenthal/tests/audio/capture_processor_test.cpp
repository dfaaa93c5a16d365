// The capture hook at the rates it runs at, with and without its listeners.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brenthal/src/audio/capture_processor.h"
#include "brenthal/src/audio/capture_switches.h"
#include "modules/audio_processing/audio_buffer.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace brenthal {
namespace {

struct Seen {
  uint64_t channels = 0, frames = 0;
  int32_t rate = 0;
  void* context = nullptr;
  int calls = 0;
  std::vector<float> tap;
  int32_t tap_rate = 0;
  int released = 0;
};

// Sets every channel c to (c + 1) * 100.
class Halve final : public CaptureProcessing {
 public:
  explicit Halve(Seen& seen) : seen_(seen) {}
  void process(void* context, float* const* channels, uint64_t num_channels, uint64_t num_frames,
               int32_t rate) override {
    seen_.context = context;
    seen_.channels = num_channels;
    seen_.frames = num_frames;
    seen_.rate = rate;
    ++seen_.calls;
    for (uint64_t c = 0; c < num_channels; ++c)
      for (uint64_t i = 0; i < num_frames; ++i) channels[c][i] = (c + 1) * 100.0f;
  }
  void release(void*) override { ++seen_.released; }

 private:
  Seen& seen_;
};

class Tap final : public CaptureTap {
 public:
  explicit Tap(Seen& seen) : seen_(seen) {}
  bool listening() override { return listening_; }
  void samples(const float* samples, uint64_t frames, int32_t rate) override {
    seen_.tap.assign(samples, samples + frames);
    seen_.tap_rate = rate;
  }
  bool listening_ = true;

 private:
  Seen& seen_;
};

class CaptureProcessorTest : public ::testing::Test {
 protected:
  void install() {
    switches_->set_processing(std::make_shared<Halve>(seen_));
    switches_->set_processing_on(true);
    switches_->set_tap(tap_);
  }
  static void fill(webrtc::AudioBuffer& buffer, float value) {
    for (size_t c = 0; c < buffer.num_channels(); ++c)
      for (size_t i = 0; i < buffer.num_frames(); ++i) buffer.channels()[c][i] = value;
  }

  Seen seen_;
  std::shared_ptr<CaptureSwitches> switches_ = std::make_shared<CaptureSwitches>();
  std::shared_ptr<Tap> tap_ = std::make_shared<Tap>(seen_);
};

TEST_F(CaptureProcessorTest, At48kStereoTheCallbackSeesBothChannels) {
  auto processor = make_capture_processor(switches_);
  EXPECT_EQ(processor->ToString(), "OrvixCaptureProcessor");
  processor->Initialize(48000, 2);
  install();
  webrtc::AudioBuffer buffer(48000, 2, 48000, 2, 48000, 2);
  fill(buffer, 1000);
  processor->Process(&buffer);
  EXPECT_EQ(seen_.channels, 2u);
  EXPECT_EQ(seen_.frames, 480u);
  EXPECT_EQ(seen_.rate, 48000);
  EXPECT_EQ(seen_.context, processor.get());
  EXPECT_FLOAT_EQ(buffer.channels()[0][100], 100.0f);
  EXPECT_FLOAT_EQ(buffer.channels()[1][100], 200.0f);
  ASSERT_EQ(seen_.tap.size(), 480u);
  EXPECT_FLOAT_EQ(seen_.tap[0], 100.0f);
  EXPECT_EQ(seen_.tap_rate, 48000);
  processor.reset();
  EXPECT_EQ(seen_.released, 1);
}

// Below 48 kHz (a microphone at 16 or 32 kHz) the callback and the tap both get one channel at
// 48 kHz, and the frame goes back at its own rate.
TEST_F(CaptureProcessorTest, BelowItsRateTheCallbackAndTheTapSeeOneChannelAt48k) {
  for (const int rate : {16000, 32000}) {
    seen_ = {};
    auto processor = make_capture_processor(switches_);
    processor->Initialize(rate, 2);
    install();
    const size_t frames = size_t(rate) / 100;
    webrtc::AudioBuffer buffer(rate, 2, rate, 2, rate, 2);
    for (int i = 0; i < 5; ++i) {  // let the resamplers settle
      fill(buffer, 1000);
      processor->Process(&buffer);
    }
    EXPECT_EQ(seen_.channels, 1u) << rate;
    EXPECT_EQ(seen_.frames, 480u) << rate;
    EXPECT_EQ(seen_.rate, 48000) << rate;
    EXPECT_NEAR(buffer.channels()[0][frames / 2], 100.0f, 1.0f) << rate;
    for (size_t i = 0; i < frames; ++i) EXPECT_EQ(buffer.channels()[1][i], buffer.channels()[0][i]);
    ASSERT_EQ(seen_.tap.size(), 480u) << rate;
    EXPECT_EQ(seen_.tap_rate, 48000) << rate;
    EXPECT_NEAR(seen_.tap[240], 100.0f, 1.0f) << rate;
  }
}

TEST_F(CaptureProcessorTest, WithNothingInstalledTheFrameLeavesUnchanged) {
  auto processor = make_capture_processor(switches_);
  switches_->set_gain_enabled(true);  // before Initialize: no controller yet, no gain
  webrtc::AudioBuffer early(48000, 1, 48000, 1, 48000, 1);
  fill(early, 123);
  processor->Process(&early);
  EXPECT_FLOAT_EQ(early.channels()[0][7], 123.0f);

  switches_->set_gain_enabled(false);
  processor->Initialize(48000, 1);
  webrtc::AudioBuffer buffer(48000, 1, 48000, 1, 48000, 1);
  fill(buffer, 321);
  processor->Process(&buffer);
  EXPECT_FLOAT_EQ(buffer.channels()[0][7], 321.0f);

  // Installed but switched off, and a tap nobody listens to: the same.
  install();
  switches_->set_processing_on(false);
  tap_->listening_ = false;
  processor->Process(&buffer);
  EXPECT_FLOAT_EQ(buffer.channels()[0][7], 321.0f);
  EXPECT_EQ(seen_.calls, 0);
  EXPECT_TRUE(seen_.tap.empty());
  processor.reset();
  EXPECT_EQ(seen_.released, 1) << "the processing hears of every hook that goes";
}

// libwebrtc's processing as a call runs it (echo canceller, noise suppression, gain control, this
// hook after them) on a microphone that captures digital silence while the other side talks:
// the echo canceller's comfort noise, lifted by the gain control, reaches the encoder unless
// the capture thread says the frame was silence.
TEST_F(CaptureProcessorTest, AMicrophoneThatCapturedSilenceSendsSilenceWhileTheOtherSideTalks) {
  struct Row {
    bool said_silent;
    bool expect_all_zero;
  };
  for (const Row row : {Row{false, false}, Row{true, true}}) {
    auto apm = webrtc::AudioProcessingBuilder()
                   .SetCapturePostProcessing(make_capture_processor(switches_))
                   .Create();
    webrtc::AudioProcessing::Config config;
    config.echo_canceller.enabled = true;
    config.noise_suppression.enabled = true;
    config.gain_controller1.enabled = true;
    config.gain_controller1.mode =
        webrtc::AudioProcessing::Config::GainController1::kAdaptiveDigital;
    apm->ApplyConfig(config);
    const webrtc::StreamConfig stream(48000, 1);
    std::vector<int16_t> far(480), near(480, 0), out(480);
    int max_out = 0;
    double phase = 0;
    for (int frame = 0; frame < 300; ++frame) {  // 3 s of the other side talking
      for (auto& sample : far) {
        phase += 2 * M_PI * (150 + 50 * std::sin(frame / 20.0)) / 48000;
        sample = static_cast<int16_t>(6000 * std::sin(phase) + 2000 * std::sin(3 * phase));
      }
      ASSERT_EQ(apm->ProcessReverseStream(far.data(), stream, stream, far.data()), 0);
      apm->set_stream_delay_ms(20);
      switches_->set_captured_silence(row.said_silent);
      std::fill(near.begin(), near.end(), 0);
      ASSERT_EQ(apm->ProcessStream(near.data(), stream, stream, out.data()), 0);
      if (frame >= 100)  // after a second
        for (auto sample : out) max_out = std::max(max_out, std::abs(int(sample)));
    }
    if (row.expect_all_zero)
      EXPECT_EQ(max_out, 0) << "said silent";
    else
      EXPECT_GT(max_out, 0) << "the echo canceller's comfort noise no longer shows: this test "
                               "shows nothing";
  }
}

}  // namespace
}  // namespace brenthal
