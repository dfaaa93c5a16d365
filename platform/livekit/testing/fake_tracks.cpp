/*
 * Each remote track keeps weak references to the streams it has opened, in one list per kind, and
 * a pushed frame goes to those whose reader still holds them. One mutex guards both lists and the
 * ended flag, so opening, delivering and ending never overlap. A stream opened after the end comes
 * back already closed.
 */
#include "platform/livekit/testing/fake_tracks.h"

namespace livekit::testing {

namespace {

template <typename Stream>
std::shared_ptr<Stream> open_stream(const boost::asio::any_io_executor& executor,
                                    std::size_t capacity, bool usable,
                                    std::vector<std::weak_ptr<Stream>>& streams) {
  auto stream = std::make_shared<Stream>(executor, capacity);
  if (usable) {
    streams.push_back(stream);
  } else {
    // The caller gets a closed stream, not null, when the track has ended or is of the other kind.
    // It stays out of the list, so no frame reaches it.
    stream->close();
  }
  return stream;
}

template <typename Stream, typename Frame>
void deliver(std::vector<std::weak_ptr<Stream>>& streams, const Frame& frame) {
  std::erase_if(streams, [](const auto& weak) { return weak.expired(); });
  for (auto& weak : streams) {
    if (auto stream = weak.lock()) {
      stream->push(frame);
    }
  }
}

template <typename Stream>
void close_all(std::vector<std::weak_ptr<Stream>>& streams) {
  for (auto& weak : streams) {
    if (auto stream = weak.lock()) {
      stream->close();
    }
  }
  streams.clear();
}

}  // namespace

std::shared_ptr<AudioFrameStream> FakeRemoteTrack::open_audio(
    const boost::asio::any_io_executor& executor, std::size_t capacity) {
  std::lock_guard lock(mutex_);
  return open_stream(executor, capacity, !ended_ && kind_ == TrackKind::Audio, audio_streams_);
}

std::shared_ptr<VideoFrameStream> FakeRemoteTrack::open_video(
    const boost::asio::any_io_executor& executor, std::size_t capacity,
    VideoFrameForm /*form*/) {
  std::lock_guard lock(mutex_);
  return open_stream(executor, capacity, !ended_ && kind_ == TrackKind::Video, video_streams_);
}

void FakeRemoteTrack::push_audio(const AudioFrame& frame) {
  // Checked before the lock is taken, so a push already past this point can still deliver just
  // after the track is disabled.
  if (!enabled_) {
    return;
  }
  std::lock_guard lock(mutex_);
  deliver(audio_streams_, frame);
}

void FakeRemoteTrack::push_video(const VideoFrame& frame) {
  if (!enabled_) {
    return;
  }
  std::lock_guard lock(mutex_);
  deliver(video_streams_, frame);
}

void FakeRemoteTrack::end() {
  std::lock_guard lock(mutex_);
  // Set under the same lock as the closing, so no stream can be listed after the lists are
  // cleared.
  ended_ = true;
  close_all(audio_streams_);
  close_all(video_streams_);
}

}  // namespace livekit::testing
