// The audio codecs of every call: Opus first (48 kHz, stereo-capable), then G.722 and G.711 as
// fallbacks for peers without Opus. libwebrtc's built-in factories of this build carry no Opus,
// and a call negotiated without it falls back to 8 kHz PCMU. Bridge-internal.

#pragma once

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"

namespace brenthal {

// The Opus encoder's complexity (0-10): 7 instead of the 9 libwebrtc picks for desktops. In a
// two-person call that takes the encoder thread from about 2.6% to 2.1% of a core while
// speaking (1.9% to 1.6% on silence). 7 is the lowest setting at which Opus still runs its
// tonality analysis; below it, DTX takes a steady sound (a tone, humming, music) for silence.
inline constexpr int kOpusComplexity = 7;

[[nodiscard]] rtc::scoped_refptr<webrtc::AudioEncoderFactory> create_audio_encoder_factory();
[[nodiscard]] rtc::scoped_refptr<webrtc::AudioDecoderFactory> create_audio_decoder_factory();

}  // namespace brenthal
