// Tracks of the real room client, over the bridge's media tracks.
//
// BridgeLocalTrack is what Room::create_audio_track makes (the microphone of
// the bridge's audio device, or a caller-fed audio source) and what
// Room::create_video_track makes (a caller-fed video source); the track keeps its source;
// RemoteBridgeTrack is what a TrackSubscribed event carries. Both are thread-safe and shared; the
// bridge's track lives as long as they do.
#pragma once

#include "platform/livekit/audio_source.h"
#include "platform/livekit/track.h"
#include "platform/livekit/video_source.h"

#include <memory>
#include <mutex>
#include <vector>

namespace brenthal {
class MediaStreamTrack;
class NativeAudioSink;
class NativeVideoSink;
}  // namespace brenthal

namespace livekit {

class BridgeLocalTrack final : public LocalTrack {
 public:
  BridgeLocalTrack(std::shared_ptr<brenthal::MediaStreamTrack> track, std::string name,
                   std::shared_ptr<VideoSource> source = nullptr,
                   std::shared_ptr<AudioSource> audio_source = nullptr);

  TrackKind kind() const override;
  std::string name() const override { return name_; }
  void set_enabled(bool enabled) override;
  bool enabled() const override;
  VideoDimensions dimensions() const override;

  // The SDP track id, which is also the `cid` of add_track.
  [[nodiscard]] std::string id() const;
  [[nodiscard]] const std::shared_ptr<brenthal::MediaStreamTrack>& bridge() const { return track_; }
  // The caller-fed source of a video track; null for audio.
  [[nodiscard]] const std::shared_ptr<VideoSource>& source() const { return source_; }

 private:
  const std::shared_ptr<brenthal::MediaStreamTrack> track_;
  const std::string name_;
  const std::shared_ptr<VideoSource> source_;  // video tracks only
  // Caller-fed audio tracks only: kept while the track sends it.
  const std::shared_ptr<AudioSource> audio_source_;
};

class RemoteBridgeTrack final : public RemoteTrack {
 public:
  RemoteBridgeTrack(std::shared_ptr<brenthal::MediaStreamTrack> track, std::string sid);
  ~RemoteBridgeTrack() override;

  TrackKind kind() const override;
  std::string sid() const override { return sid_; }
  void set_enabled(bool enabled) override;
  bool enabled() const override;
  // Audio arrives as 10 ms frames at 48 kHz, mono, 16-bit.
  std::shared_ptr<AudioFrameStream> open_audio(const boost::asio::any_io_executor& executor,
                                               std::size_t capacity) override;
  // Video arrives as decoded I420 frames: tightly packed planes, or the decoder's buffer.
  std::shared_ptr<VideoFrameStream> open_video(const boost::asio::any_io_executor& executor,
                                               std::size_t capacity, VideoFrameForm form) override;
  // Closes every stream (the track ended or was unsubscribed).
  void end();

 private:
  // `stream`, fed by the sink `make_sink` makes when the track is a `Track` (kept in `sinks`);
  // closed when the track has ended or is of the other kind.
  template <typename Track, typename Stream, typename Sinks, typename MakeSink>
  std::shared_ptr<Stream> attach(std::shared_ptr<Stream> stream, Sinks& sinks, MakeSink make_sink);

  const std::shared_ptr<brenthal::MediaStreamTrack> track_;
  const std::string sid_;
  std::mutex mutex_;
  bool ended_ = false;  // guarded by mutex_
  std::vector<std::pair<std::shared_ptr<brenthal::NativeAudioSink>,
                        std::weak_ptr<AudioFrameStream>>>
      sinks_;  // guarded by mutex_
  std::vector<std::pair<std::shared_ptr<brenthal::NativeVideoSink>,
                        std::weak_ptr<VideoFrameStream>>>
      video_sinks_;  // guarded by mutex_
};

}  // namespace livekit
