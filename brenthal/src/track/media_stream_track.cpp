/*
 * Forwards each query and the enabled switch to the libwebrtc track, keeping no copy of its state.
 */
#include "brenthal/src/track/media_stream_track.h"

#include "api/media_stream_interface.h"
#include "brenthal/src/track/track_registry.h"

namespace brenthal {

MediaStreamTrack::MediaStreamTrack(std::shared_ptr<TrackRegistry> registry,
                                   webrtc::MediaStreamTrackInterface* track)
    : registry_(std::move(registry)), track_(track) {}

// The body runs before the members go, so track_ still holds the native track and its address
// cannot pass to another track while the entry is looked up.
MediaStreamTrack::~MediaStreamTrack() { registry_->forget(track_.get(), this); }

std::string MediaStreamTrack::kind() const { return track_->kind(); }
std::string MediaStreamTrack::id() const { return track_->id(); }
bool MediaStreamTrack::enabled() const { return track_->enabled(); }
bool MediaStreamTrack::set_enabled(bool enabled) { return track_->set_enabled(enabled); }
int32_t MediaStreamTrack::state() const { return static_cast<int32_t>(track_->state()); }

}  // namespace brenthal
