/*
 * Caps the core count for small VP8 pictures and returns the other settings unchanged.
 */
#include "brenthal/src/video/encoder_threads.h"

#include <algorithm>

namespace brenthal {

webrtc::VideoEncoder::Settings encoder_settings_for(
    const webrtc::VideoCodec& codec, const webrtc::VideoEncoder::Settings& settings) {
  webrtc::VideoEncoder::Settings chosen = settings;
  const long pixels = long{codec.width} * long{codec.height};
  // Compares area, not sides, so a 720x1280 portrait picture (921600 pixels) is also capped, while
  // 1920x1080 is not.
  if (codec.codecType == webrtc::kVideoCodecVP8 && pixels <= kOneThreadVp8Pixels) {
    chosen.number_of_cores = std::min(settings.number_of_cores, 1);
  }
  return chosen;
}

}  // namespace brenthal
