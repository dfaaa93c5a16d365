#include "brenthal/src/audio_track.h"

#include "api/media_stream_interface.h"
#include "brenthal/src/webrtc.h"
#include "rtc_base/logging.h"

namespace brenthal {

AudioTrack::AudioTrack(std::shared_ptr<RtcRuntime> runtime, webrtc::AudioTrackInterface* track)
    : MediaStreamTrack(std::move(runtime), track) {
  RTC_LOG(LS_VERBOSE) << "AudioTrack::AudioTrack()";
}

AudioTrack::~AudioTrack() { RTC_LOG(LS_VERBOSE) << "AudioTrack::~AudioTrack()"; }

webrtc::AudioTrackInterface* AudioTrack::native_audio() const {
  return static_cast<webrtc::AudioTrackInterface*>(native());
}

}  // namespace brenthal
