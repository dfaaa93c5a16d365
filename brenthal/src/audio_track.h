// The bridge's audio track: a libwebrtc audio track, local (microphone, custom source) or
// remote (from a receiver). Shared; made only through the runtime's track registry.

#pragma once

#include <memory>

#include "brenthal/src/media_stream_track.h"

namespace webrtc {
class AudioTrackInterface;
}

namespace brenthal {

class AudioTrack final : public MediaStreamTrack {
 public:
  // Bridge-internal: use RtcRuntime::get_or_create_track_of_kind.
  AudioTrack(std::shared_ptr<RtcRuntime> runtime, webrtc::AudioTrackInterface* track);
  ~AudioTrack() override;

  [[nodiscard]] webrtc::AudioTrackInterface* native_audio() const;
};

}  // namespace brenthal
