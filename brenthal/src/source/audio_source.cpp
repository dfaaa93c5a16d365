/*
 * Fans each captured frame out to the attached libwebrtc sinks, synchronously on the capturing
 * thread. AudioSource checks the length of the samples and forwards them to a ref-counted
 * NativeAudioSource, which keeps the sink list. Attaching, detaching and delivery take the same
 * mutex, so RemoveSink waits for a frame in progress.
 */
#include "brenthal/src/source/audio_source.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "api/make_ref_counted.h"
#include "api/media_stream_interface.h"
#include "api/notifier.h"

namespace brenthal {

class NativeAudioSource : public webrtc::Notifier<webrtc::AudioSourceInterface> {
 public:
  SourceState state() const override { return kLive; }
  bool remote() const override { return false; }

  void AddSink(webrtc::AudioTrackSinkInterface* sink) override {
    std::lock_guard lock(mutex_);
    sinks_.push_back(sink);
  }
  void RemoveSink(webrtc::AudioTrackSinkInterface* sink) override {
    std::lock_guard lock(mutex_);
    std::erase(sinks_, sink);
  }

  void capture(std::span<const int16_t> samples, int32_t rate, size_t channels, size_t frames) {
    std::lock_guard lock(mutex_);
    for (auto* sink : sinks_) sink->OnData(samples.data(), 16, rate, channels, frames);
  }

 private:
  std::mutex mutex_;
  std::vector<webrtc::AudioTrackSinkInterface*> sinks_;  // guarded by mutex_
};

AudioSource::AudioSource() {
  auto source = rtc::make_ref_counted<NativeAudioSource>();
  source_ = NativeRef<NativeAudioSource>(source.get());
}

AudioSource::~AudioSource() = default;

void AudioSource::capture_frame(std::span<const int16_t> samples, int32_t sample_rate,
                                size_t channels, size_t frames) {
  // Drops a span shorter than the stated frame, since the sinks get a bare pointer and the counts:
  // 480 frames of 2 channels need 960 samples.
  if (samples.size() < channels * frames) return;
  source_->capture(samples, sample_rate, channels, frames);
}

webrtc::AudioSourceInterface* AudioSource::native() const { return source_.get(); }

}  // namespace brenthal
