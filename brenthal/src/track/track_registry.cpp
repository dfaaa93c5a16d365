/*
 * Finds or makes the bridge object of a libwebrtc track. The typed track_for overloads go through
 * the general one, which does both under the mutex, so two threads asking for the same track get
 * the same object. Entries hold weak references, so the registry keeps no track alive; the
 * object's destructor calls forget.
 */
#include "brenthal/src/track/track_registry.h"

#include "api/media_stream_interface.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/video_track.h"

namespace brenthal {

// Uses new because make_shared cannot reach the private constructor. The shared_ptr is required:
// track_for calls shared_from_this.
std::shared_ptr<TrackRegistry> TrackRegistry::create(std::shared_ptr<RtcRuntime> runtime) {
  return std::shared_ptr<TrackRegistry>(new TrackRegistry(std::move(runtime)));
}

TrackRegistry::TrackRegistry(std::shared_ptr<RtcRuntime> runtime) : runtime_(std::move(runtime)) {}

std::shared_ptr<MediaStreamTrack> TrackRegistry::track_for(
    webrtc::MediaStreamTrackInterface& track) {
  std::lock_guard lock(mutex_);
  // An unknown track gets an empty entry, whose lock yields null just as an expired one does, so
  // both cases go on to make an object.
  auto& entry = tracks_[&track];
  // The reference taken from a live entry goes to the caller, so a track whose other owners
  // let go meanwhile is destroyed (and forgets its entry) after the mutex is released.
  if (auto live = entry.track.lock()) return live;
  std::shared_ptr<MediaStreamTrack> made;
  if (track.kind() == webrtc::MediaStreamTrackInterface::kVideoKind)
    made = std::make_shared<VideoTrack>(shared_from_this(),
                                        static_cast<webrtc::VideoTrackInterface*>(&track));
  else
    made = std::make_shared<AudioTrack>(shared_from_this(),
                                        static_cast<webrtc::AudioTrackInterface*>(&track));
  entry = {made, made.get()};
  return made;
}

std::shared_ptr<AudioTrack> TrackRegistry::track_for(webrtc::AudioTrackInterface& track) {
  return std::static_pointer_cast<AudioTrack>(
      track_for(static_cast<webrtc::MediaStreamTrackInterface&>(track)));
}

std::shared_ptr<VideoTrack> TrackRegistry::track_for(webrtc::VideoTrackInterface& track) {
  return std::static_pointer_cast<VideoTrack>(
      track_for(static_cast<webrtc::MediaStreamTrackInterface&>(track)));
}

std::size_t TrackRegistry::size() const {
  std::lock_guard lock(mutex_);
  return tracks_.size();
}

void TrackRegistry::forget(const webrtc::MediaStreamTrackInterface* native,
                           const MediaStreamTrack* object) {
  std::lock_guard lock(mutex_);
  auto found = tracks_.find(native);
  // If track_for replaces a dying object before its destructor gets here, the entry already names
  // the new object and must stay.
  if (found != tracks_.end() && found->second.object == object) tracks_.erase(found);
}

}  // namespace brenthal
