// The common base of the bridge's track objects (AudioTrack, VideoTrack).
//
// A track object holds a shared reference to the track registry that made it (and through it
// the runtime) and one reference to its libwebrtc track. The registry hands out one object per
// libwebrtc track while that object lives (TrackRegistry::track_for); the object takes its
// entry out when it goes. Shared; any thread (libwebrtc's track proxies marshal to their own
// threads).

#pragma once

#include <memory>
#include <string>

#include "brenthal/src/runtime/native_ref.h"

namespace webrtc {
class MediaStreamTrackInterface;
}

namespace brenthal {

class TrackRegistry;

class MediaStreamTrack {
 public:
  virtual ~MediaStreamTrack();
  MediaStreamTrack(const MediaStreamTrack&) = delete;
  MediaStreamTrack& operator=(const MediaStreamTrack&) = delete;

  [[nodiscard]] std::string kind() const;  // "audio" or "video"
  [[nodiscard]] std::string id() const;
  [[nodiscard]] bool enabled() const;
  bool set_enabled(bool enabled);
  // 0 live, 1 ended.
  [[nodiscard]] int32_t state() const;

  // Bridge-internal.
  [[nodiscard]] webrtc::MediaStreamTrackInterface* native() const { return track_.get(); }

 protected:
  MediaStreamTrack(std::shared_ptr<TrackRegistry> registry,
                   webrtc::MediaStreamTrackInterface* track);

 private:
  const std::shared_ptr<TrackRegistry> registry_;
  const NativeRef<webrtc::MediaStreamTrackInterface> track_;
};

}  // namespace brenthal
