/*
 * Forwards each query about a track to the libwebrtc track behind it, asking anew on every call
 * and caching nothing.
 */
#include "brenthal/src/media_stream_track.h"

#include "api/media_stream_interface.h"
#include "brenthal/src/webrtc.h"

namespace brenthal {

MediaStreamTrack::MediaStreamTrack(std::shared_ptr<RtcRuntime> runtime,
                                   webrtc::MediaStreamTrackInterface* track)
    : runtime_(std::move(runtime)), track_(track) {}

// Members go in reverse order of declaration, so the libwebrtc track is released while the runtime
// is still held.
MediaStreamTrack::~MediaStreamTrack() = default;

std::string MediaStreamTrack::kind() const { return track_->kind(); }
std::string MediaStreamTrack::id() const { return track_->id(); }
bool MediaStreamTrack::enabled() const { return track_->enabled(); }
bool MediaStreamTrack::set_enabled(bool enabled) { return track_->set_enabled(enabled); }
int32_t MediaStreamTrack::state() const { return static_cast<int32_t>(track_->state()); }

}  // namespace brenthal
