// The bridge's track objects by libwebrtc track: one AudioTrack or VideoTrack per libwebrtc
// track while that object lives.
//
// Ownership: held through std::shared_ptr (made by `create`) by the factory, its peer
// connections and the senders, receivers and streams they hand out; every track object it
// makes keeps it too, and it keeps the runtime, so the runtime's threads outlive every track.
// A track object takes its own entry out when it goes, so the registry holds only the tracks
// alive now however many a long call has made. All methods may be called from any thread.

#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace webrtc {
class MediaStreamTrackInterface;
class AudioTrackInterface;
class VideoTrackInterface;
}  // namespace webrtc

namespace brenthal {

class AudioTrack;
class MediaStreamTrack;
class RtcRuntime;
class VideoTrack;

class TrackRegistry : public std::enable_shared_from_this<TrackRegistry> {
 public:
  [[nodiscard]] static std::shared_ptr<TrackRegistry> create(std::shared_ptr<RtcRuntime> runtime);
  TrackRegistry(const TrackRegistry&) = delete;
  TrackRegistry& operator=(const TrackRegistry&) = delete;

  // The one live bridge object of `track`, made on first request: a VideoTrack when the
  // track's kind is "video", an AudioTrack for any other kind.
  [[nodiscard]] std::shared_ptr<MediaStreamTrack> track_for(
      webrtc::MediaStreamTrackInterface& track);
  [[nodiscard]] std::shared_ptr<AudioTrack> track_for(webrtc::AudioTrackInterface& track);
  [[nodiscard]] std::shared_ptr<VideoTrack> track_for(webrtc::VideoTrackInterface& track);

  // The number of entries: the track objects alive (or going, between their last reference
  // and their destructor).
  [[nodiscard]] std::size_t size() const;

  [[nodiscard]] const std::shared_ptr<RtcRuntime>& runtime() const { return runtime_; }

  // Called by a track object as it goes: drops the entry of `native` while it is still that
  // object's (a new object may have taken the native track's entry meanwhile).
  void forget(const webrtc::MediaStreamTrackInterface* native, const MediaStreamTrack* object);

 private:
  explicit TrackRegistry(std::shared_ptr<RtcRuntime> runtime);

  struct Entry {
    std::weak_ptr<MediaStreamTrack> track;
    const MediaStreamTrack* object = nullptr;
  };

  const std::shared_ptr<RtcRuntime> runtime_;
  mutable std::mutex mutex_;
  std::unordered_map<const webrtc::MediaStreamTrackInterface*, Entry> tracks_;  // guarded by mutex_
};

}  // namespace brenthal
