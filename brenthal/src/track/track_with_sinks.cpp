/*
 * Keeps the sinks attached to a libwebrtc track together with a list of shared references to them.
 * The native track is given only raw pointers, so the list is what keeps a sink alive while it is
 * attached. Each change to the two is made under one lock.
 */
#include "brenthal/src/track/track_with_sinks.h"

#include <algorithm>

#include "api/media_stream_interface.h"
#include "brenthal/src/track/native_audio_sink.h"
#include "brenthal/src/track/native_video_sink.h"
#include "rtc_base/logging.h"

namespace brenthal {
namespace {

void attach(webrtc::AudioTrackInterface& track, NativeAudioSink* sink) { track.AddSink(sink); }
void attach(webrtc::VideoTrackInterface& track, NativeVideoSink* sink) {
  track.AddOrUpdateSink(sink, rtc::VideoSinkWants());
}

}  // namespace

template <class Native, class Sink>
TrackWithSinks<Native, Sink>::TrackWithSinks(std::shared_ptr<TrackRegistry> registry, Native* track)
    : MediaStreamTrack(std::move(registry), track) {
  RTC_LOG(LS_VERBOSE) << "track made: " << track->kind();
}

template <class Native, class Sink>
TrackWithSinks<Native, Sink>::~TrackWithSinks() {
  RTC_LOG(LS_VERBOSE) << "track gone: " << native_track()->kind();
  std::lock_guard lock(mutex_);
  // Detaches before the list lets go of the sinks, so the native track is not left with a pointer
  // to a destroyed one. The native track itself is still held by the base class, which is
  // destroyed later.
  for (const auto& sink : sinks_) native_track()->RemoveSink(sink.get());
  sinks_.clear();
}

template <class Native, class Sink>
void TrackWithSinks<Native, Sink>::add_sink(const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(mutex_);
  attach(*native_track(), sink.get());
  sinks_.push_back(sink);
}

template <class Native, class Sink>
void TrackWithSinks<Native, Sink>::remove_sink(const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(mutex_);
  native_track()->RemoveSink(sink.get());
  std::erase(sinks_, sink);
}

template <class Native, class Sink>
Native* TrackWithSinks<Native, Sink>::native_track() const {
  // The unchecked cast holds because the constructor accepts only a Native pointer.
  return static_cast<Native*>(native());
}

// The member definitions are visible in this .cpp only, so both instantiations the header declares
// extern must be made here.
template class TrackWithSinks<webrtc::AudioTrackInterface, NativeAudioSink>;
template class TrackWithSinks<webrtc::VideoTrackInterface, NativeVideoSink>;

}  // namespace brenthal
