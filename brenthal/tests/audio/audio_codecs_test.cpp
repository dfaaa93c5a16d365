// The call's audio codecs: the Opus encoder the factory makes runs at the call's complexity.

#include "brenthal/src/audio/audio_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/audio_codecs/opus/audio_encoder_opus.h"
#include "rtc_base/buffer.h"

namespace brenthal {
namespace {

constexpr int kRate = 48000;
constexpr size_t kFrame = kRate / 100;

// One second of a voice-like signal: a gliding tone with overtones and a little noise.
std::vector<int16_t> voice_like() {
  std::vector<int16_t> samples(kRate);
  uint32_t noise = 12345;
  double phase = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double pitch = 140 + 60 * std::sin(2 * M_PI * 1.5 * double(i) / kRate);
    phase += 2 * M_PI * pitch / kRate;
    noise = noise * 1664525 + 1013904223;
    const double value = 6000 * std::sin(phase) + 3000 * std::sin(2 * phase) +
                         1500 * std::sin(3 * phase) + double(int(noise >> 20) - 2048);
    samples[i] = static_cast<int16_t>(value);
  }
  return samples;
}

// Every packet `encoder` makes of `audio`, one after the other.
std::vector<uint8_t> encoded(webrtc::AudioEncoder& encoder, const std::vector<int16_t>& audio) {
  std::vector<uint8_t> out;
  rtc::Buffer packet;
  for (size_t at = 0; at + kFrame <= audio.size(); at += kFrame) {
    packet.Clear();
    encoder.Encode(uint32_t(at), rtc::ArrayView<const int16_t>(audio.data() + at, kFrame), &packet);
    out.insert(out.end(), packet.data(), packet.data() + packet.size());
  }
  return out;
}

TEST(AudioCodecs, TheOpusEncoderRunsAtTheCallsComplexity) {
  const webrtc::SdpAudioFormat format("opus", kRate, 2,
                                      {{"minptime", "10"}, {"useinbandfec", "1"}});
  const auto audio = voice_like();
  auto ours = create_audio_encoder_factory()->MakeAudioEncoder(111, format, absl::nullopt);
  ASSERT_TRUE(ours);
  auto libwebrtc_default = webrtc::AudioEncoderOpus::SdpToConfig(format);
  ASSERT_TRUE(libwebrtc_default);
  auto at_call_complexity = *libwebrtc_default;
  at_call_complexity.complexity = kOpusComplexity;
  const auto reference =
      encoded(*webrtc::AudioEncoderOpus::MakeAudioEncoder(at_call_complexity, 111), audio);
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(encoded(*ours, audio), reference);
  // The complexity shows in the bits: libwebrtc's own setting encodes them differently.
  ASSERT_NE(libwebrtc_default->complexity, kOpusComplexity);
  EXPECT_NE(encoded(*webrtc::AudioEncoderOpus::MakeAudioEncoder(*libwebrtc_default, 111), audio),
            reference);
}

}  // namespace
}  // namespace brenthal
