// The audio codecs of every call: Opus first (48 kHz, stereo-capable), then G.722 and G.711 as
// fallbacks for peers without Opus. libwebrtc's built-in factories of this build carry no Opus,
// and a call negotiated without it falls back to 8 kHz PCMU. Bridge-internal.

#pragma once

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"

namespace brenthal {

[[nodiscard]] rtc::scoped_refptr<webrtc::AudioEncoderFactory> create_audio_encoder_factory();
[[nodiscard]] rtc::scoped_refptr<webrtc::AudioDecoderFactory> create_audio_decoder_factory();

}  // namespace brenthal
