// Tracks for tests: a local track with no media, and a remote track whose
// frames the test pushes. Thread-safe; shared like the real ones.
#pragma once

#include "platform/livekit/track.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace livekit::testing {

class FakeLocalTrack final : public LocalTrack {
 public:
  FakeLocalTrack(TrackKind kind, std::string name, VideoDimensions dimensions = {})
      : kind_(kind), name_(std::move(name)), dimensions_(dimensions) {}

  TrackKind kind() const override { return kind_; }
  std::string name() const override { return name_; }
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  VideoDimensions dimensions() const override { return dimensions_; }

 private:
  const TrackKind kind_;
  const std::string name_;
  const VideoDimensions dimensions_;
  std::atomic<bool> enabled_{true};
};

class FakeRemoteTrack final : public RemoteTrack {
 public:
  FakeRemoteTrack(TrackKind kind, std::string sid) : kind_(kind), sid_(std::move(sid)) {}
  ~FakeRemoteTrack() override { end(); }

  TrackKind kind() const override { return kind_; }
  std::string sid() const override { return sid_; }
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  std::shared_ptr<AudioFrameStream> open_audio(const boost::asio::any_io_executor& executor,
                                               std::size_t capacity) override;
  // Frames come as pushed, whichever form is asked: a frame may always be packed.
  std::shared_ptr<VideoFrameStream> open_video(const boost::asio::any_io_executor& executor,
                                               std::size_t capacity,
                                               VideoFrameForm form) override;

  // Delivers a frame to every open stream of the matching kind, unless the
  // track is disabled or ended.
  void push_audio(const AudioFrame& frame);
  void push_video(const VideoFrame& frame);
  // Ends the track: every stream closes.
  void end();

 private:
  const TrackKind kind_;
  const std::string sid_;
  std::atomic<bool> enabled_{true};
  std::mutex mutex_;
  bool ended_ = false;                                          // guarded by mutex_
  std::vector<std::weak_ptr<AudioFrameStream>> audio_streams_;  // guarded by mutex_
  std::vector<std::weak_ptr<VideoFrameStream>> video_streams_;  // guarded by mutex_
};

}  // namespace livekit::testing
