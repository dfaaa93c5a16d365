// The bridge's video track: a libwebrtc video track, local (camera, screen share) or
// remote (from a receiver). Shared; made only through the runtime's track registry.

#pragma once

#include <memory>

#include "brenthal/src/media_stream_track.h"

namespace webrtc {
class VideoTrackInterface;
}

namespace brenthal {

class VideoTrack final : public MediaStreamTrack {
 public:
  // Bridge-internal: use RtcRuntime::get_or_create_track_of_kind.
  VideoTrack(std::shared_ptr<RtcRuntime> runtime, webrtc::VideoTrackInterface* track);
  ~VideoTrack() override;

  [[nodiscard]] webrtc::VideoTrackInterface* native_video() const;
};

}  // namespace brenthal
