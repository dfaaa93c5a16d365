#include "brenthal/src/video_track.h"

#include "api/media_stream_interface.h"
#include "brenthal/src/webrtc.h"
#include "rtc_base/logging.h"

namespace brenthal {

VideoTrack::VideoTrack(std::shared_ptr<RtcRuntime> runtime, webrtc::VideoTrackInterface* track)
    : MediaStreamTrack(std::move(runtime), track) {
  RTC_LOG(LS_VERBOSE) << "VideoTrack::VideoTrack()";
}

VideoTrack::~VideoTrack() { RTC_LOG(LS_VERBOSE) << "VideoTrack::~VideoTrack()"; }

webrtc::VideoTrackInterface* VideoTrack::native_video() const {
  return static_cast<webrtc::VideoTrackInterface*>(native());
}

}  // namespace brenthal
