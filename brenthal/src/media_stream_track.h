// The common base of the bridge's track objects (AudioTrack, VideoTrack).
//
// A track object holds a shared reference to the runtime and one reference to its libwebrtc
// track. The runtime hands out one object per libwebrtc track while that object lives
// (RtcRuntime::get_or_create_media_stream_track). Shared; any thread (libwebrtc's track proxies
// marshal to their own threads).

#pragma once

#include <memory>
#include <string>

#include "brenthal/src/native_ref.h"

namespace webrtc {
class MediaStreamTrackInterface;
}

namespace brenthal {

class RtcRuntime;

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
  [[nodiscard]] const std::shared_ptr<RtcRuntime>& runtime() const { return runtime_; }

 protected:
  MediaStreamTrack(std::shared_ptr<RtcRuntime> runtime, webrtc::MediaStreamTrackInterface* track);

 private:
  const std::shared_ptr<RtcRuntime> runtime_;
  const NativeRef<webrtc::MediaStreamTrackInterface> track_;
};

}  // namespace brenthal
