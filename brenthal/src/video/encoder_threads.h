// How many cores a software encoder is told it may use.
//
// libwebrtc gives libvpx's VP8 encoder two threads for a 1280x720 picture from three cores and
// three from six. The threads shorten each frame's encode but cost more CPU in all: at
// 1.5 Mbit/s and 30 frames a second of a 720p picture, three threads took 13.5-17.4 ms of CPU a
// frame against 8.5-12.5 ms for one (brenthal_bench BM_Vp8Encode720p), and one thread still
// ends a frame in about a third of its 33 ms. So a VP8 picture of up to 1280x720 is encoded on
// one thread; larger pictures (a 1080p camera, a shared screen) keep libwebrtc's choice, which
// their frame time needs. Other codecs are left as they are. Pure; any thread.
#pragma once

#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"

namespace brenthal {

// The largest picture, in pixels, that a VP8 encoder encodes on one thread.
inline constexpr int kOneThreadVp8Pixels = 1280 * 720;

// `settings` with the cores an encoder of `codec` is given.
[[nodiscard]] webrtc::VideoEncoder::Settings encoder_settings_for(
    const webrtc::VideoCodec& codec, const webrtc::VideoEncoder::Settings& settings);

}  // namespace brenthal
