/*
 * Builds both codec factories from libwebrtc's variadic templates, which try the listed codecs in
 * order, so the template arguments also set the order in which formats are offered. The Opus
 * encoder goes in through a wrapper that changes the config made from the SDP format and forwards
 * everything else; the other codecs go in as libwebrtc has them.
 */
#include "brenthal/src/audio/audio_codecs.h"

#include "api/audio_codecs/audio_decoder_factory_template.h"
#include "api/audio_codecs/audio_encoder_factory_template.h"
#include "api/audio_codecs/g711/audio_decoder_g711.h"
#include "api/audio_codecs/g711/audio_encoder_g711.h"
#include "api/audio_codecs/g722/audio_decoder_g722.h"
#include "api/audio_codecs/g722/audio_encoder_g722.h"
#include "api/audio_codecs/opus/audio_decoder_opus.h"
#include "api/audio_codecs/opus/audio_encoder_opus.h"

namespace brenthal {
namespace {

// libwebrtc's Opus encoder at the complexity of kOpusComplexity.
struct AudioEncoderOpusForCalls {
  using Config = webrtc::AudioEncoderOpusConfig;
  static absl::optional<Config> SdpToConfig(const webrtc::SdpAudioFormat& format) {
    auto config = webrtc::AudioEncoderOpus::SdpToConfig(format);
    // The template passes this config on to MakeAudioEncoder, so the complexity set here reaches
    // the encoder. A format Opus does not accept stays nullopt, and the factory then tries G.722
    // and G.711.
    if (config) config->complexity = kOpusComplexity;
    return config;
  }
  static void AppendSupportedEncoders(std::vector<webrtc::AudioCodecSpec>* specs) {
    webrtc::AudioEncoderOpus::AppendSupportedEncoders(specs);
  }
  static webrtc::AudioCodecInfo QueryAudioEncoder(const Config& config) {
    return webrtc::AudioEncoderOpus::QueryAudioEncoder(config);
  }
  static std::unique_ptr<webrtc::AudioEncoder> MakeAudioEncoder(
      const Config& config, int payload_type,
      absl::optional<webrtc::AudioCodecPairId> codec_pair_id = absl::nullopt,
      const webrtc::FieldTrialsView* field_trials = nullptr) {
    return webrtc::AudioEncoderOpus::MakeAudioEncoder(config, payload_type, codec_pair_id,
                                                      field_trials);
  }
};

}  // namespace

rtc::scoped_refptr<webrtc::AudioEncoderFactory> create_audio_encoder_factory() {
  return webrtc::CreateAudioEncoderFactory<AudioEncoderOpusForCalls, webrtc::AudioEncoderG722,
                                           webrtc::AudioEncoderG711>();
}

rtc::scoped_refptr<webrtc::AudioDecoderFactory> create_audio_decoder_factory() {
  // Complexity is an encoder setting, so libwebrtc's Opus decoder needs no wrapper.
  return webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus, webrtc::AudioDecoderG722,
                                           webrtc::AudioDecoderG711>();
}

}  // namespace brenthal
