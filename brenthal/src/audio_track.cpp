/*
 * Ties sinks to a libwebrtc audio track, which gets bare pointers while this object's list shares
 * ownership. One mutex keeps registration and list in step.
 */
#include "brenthal/src/audio_track.h"

#include <algorithm>

#include "api/media_stream_interface.h"
#include "brenthal/src/native_audio_sink.h"
#include "rtc_base/logging.h"

namespace brenthal {

AudioTrack::AudioTrack(std::shared_ptr<TrackRegistry> registry, webrtc::AudioTrackInterface* track)
    : MediaStreamTrack(std::move(registry), track) {
  RTC_LOG(LS_VERBOSE) << "AudioTrack::AudioTrack()";
}

AudioTrack::~AudioTrack() {
  RTC_LOG(LS_VERBOSE) << "AudioTrack::~AudioTrack()";
  std::lock_guard lock(mutex_);
  // Detaching comes before the list is cleared, since clearing may free a sink that libwebrtc
  // could otherwise still call.
  for (const auto& sink : sinks_) native_audio()->RemoveSink(sink.get());
  sinks_.clear();
}

void AudioTrack::add_sink(const std::shared_ptr<NativeAudioSink>& sink) {
  std::lock_guard lock(mutex_);
  native_audio()->AddSink(sink.get());
  sinks_.push_back(sink);
}

void AudioTrack::remove_sink(const std::shared_ptr<NativeAudioSink>& sink) {
  std::lock_guard lock(mutex_);
  native_audio()->RemoveSink(sink.get());
  std::erase(sinks_, sink);
}

webrtc::AudioTrackInterface* AudioTrack::native_audio() const {
  // The downcast holds because the constructor accepts only an audio track.
  return static_cast<webrtc::AudioTrackInterface*>(native());
}

}  // namespace brenthal
