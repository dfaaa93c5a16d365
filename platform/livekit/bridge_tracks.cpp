#include "platform/livekit/bridge_tracks.h"

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/media_stream_track.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "platform/livekit/bridge_video_frame.h"

namespace livekit {

namespace {

// Hands a track's audio to one stream. Called on the audio thread for every
// 10 ms chunk: it copies the chunk into the stream's ring, which neither
// allocates nor locks.
class StreamSink final : public brenthal::AudioSinkObserver {
 public:
  explicit StreamSink(std::weak_ptr<AudioFrameStream> stream) : stream_(std::move(stream)) {}

  void on_data(std::span<const int16_t> samples, int32_t /*sample_rate*/, size_t channels,
               size_t frames) override {
    auto stream = stream_.lock();
    if (!stream || channels != 1) {
      return;
    }
    stream->push(samples.first(std::min(frames, samples.size())));
  }

 private:
  const std::weak_ptr<AudioFrameStream> stream_;
};

// Hands a track's decoded frames to one stream. Called on the decoding thread for every
// frame: it queues the frame, and the queue drops the oldest when the reader falls behind.
// A packed stream gets a copy of the planes; a shared one gets the decoder's buffer itself,
// which the frame holds so that the decoder fills another until every copy of it is gone.
class VideoStreamSink final : public brenthal::VideoSinkObserver {
 public:
  VideoStreamSink(std::weak_ptr<VideoFrameStream> stream, VideoFrameForm form)
      : stream_(std::move(stream)), form_(form) {}

  void on_frame(std::unique_ptr<brenthal::VideoFrame> frame) override {
    auto stream = stream_.lock();
    if (!stream || !frame) {
      return;
    }
    auto i420 = frame->video_frame_buffer().to_i420();
    if (i420.empty()) {
      return;
    }
    const int64_t timestamp_us = frame->timestamp_us();
    stream->push(form_ == VideoFrameForm::Shared ? shared_video_frame(std::move(i420), timestamp_us)
                                                 : packed_video_frame(i420, timestamp_us));
  }

 private:
  const std::weak_ptr<VideoFrameStream> stream_;
  const VideoFrameForm form_;
};

TrackKind kind_of(const brenthal::MediaStreamTrack& track) {
  return track.kind() == "video" ? TrackKind::Video : TrackKind::Audio;
}

// Takes each sink off `track` (when the track is of its kind) and closes its stream, for
// good: `sinks` ends empty.
template <typename Track, typename Sinks>
void detach_all(Track* track, Sinks& sinks) {
  for (auto& [sink, weak] : sinks) {
    if (track) {
      track->remove_sink(sink);
    }
    if (auto stream = weak.lock()) {
      stream->close();
    }
  }
  sinks.clear();
}

}  // namespace

BridgeLocalTrack::BridgeLocalTrack(std::shared_ptr<brenthal::MediaStreamTrack> track,
                                   std::string name, std::shared_ptr<VideoSource> source,
                                   std::shared_ptr<AudioSource> audio_source)
    : track_(std::move(track)),
      name_(std::move(name)),
      source_(std::move(source)),
      audio_source_(std::move(audio_source)) {}

TrackKind BridgeLocalTrack::kind() const { return kind_of(*track_); }
void BridgeLocalTrack::set_enabled(bool enabled) { track_->set_enabled(enabled); }
bool BridgeLocalTrack::enabled() const { return track_->enabled(); }
VideoDimensions BridgeLocalTrack::dimensions() const {
  return source_ ? source_->dimensions() : VideoDimensions{};
}
std::string BridgeLocalTrack::id() const { return track_->id(); }

RemoteBridgeTrack::RemoteBridgeTrack(std::shared_ptr<brenthal::MediaStreamTrack> track,
                                     std::string sid)
    : track_(std::move(track)), sid_(std::move(sid)) {}

RemoteBridgeTrack::~RemoteBridgeTrack() { end(); }

TrackKind RemoteBridgeTrack::kind() const { return kind_of(*track_); }
void RemoteBridgeTrack::set_enabled(bool enabled) { track_->set_enabled(enabled); }
bool RemoteBridgeTrack::enabled() const { return track_->enabled(); }

template <typename Track, typename Stream, typename Sinks, typename MakeSink>
std::shared_ptr<Stream> RemoteBridgeTrack::attach(std::shared_ptr<Stream> stream, Sinks& sinks,
                                                  MakeSink make_sink) {
  auto* track = dynamic_cast<Track*>(track_.get());
  std::lock_guard lock(mutex_);
  if (ended_ || !track) {
    stream->close();
    return stream;
  }
  auto sink = make_sink();
  track->add_sink(sink);
  sinks.emplace_back(std::move(sink), stream);
  return stream;
}

std::shared_ptr<AudioFrameStream> RemoteBridgeTrack::open_audio(
    const boost::asio::any_io_executor& executor, std::size_t capacity) {
  auto stream = std::make_shared<AudioFrameStream>(executor, capacity);
  return attach<brenthal::AudioTrack>(stream, sinks_, [&] {
    return brenthal::new_native_audio_sink(
        std::make_unique<brenthal::AudioSinkWrapper>(std::make_shared<StreamSink>(stream)),
        AudioFrame::kSampleRateHz, 1);
  });
}

std::shared_ptr<VideoFrameStream> RemoteBridgeTrack::open_video(
    const boost::asio::any_io_executor& executor, std::size_t capacity, VideoFrameForm form) {
  auto stream = std::make_shared<VideoFrameStream>(executor, capacity);
  return attach<brenthal::VideoTrack>(stream, video_sinks_, [&] {
    return brenthal::new_native_video_sink(std::make_unique<brenthal::VideoSinkWrapper>(
        std::make_shared<VideoStreamSink>(stream, form)));
  });
}

void RemoteBridgeTrack::end() {
  auto* audio = dynamic_cast<brenthal::AudioTrack*>(track_.get());
  auto* video = dynamic_cast<brenthal::VideoTrack*>(track_.get());
  std::lock_guard lock(mutex_);
  ended_ = true;
  detach_all(audio, sinks_);
  detach_all(video, video_sinks_);
}

}  // namespace livekit
