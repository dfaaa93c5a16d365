// A video source fed by the caller: a camera's capture thread, a screen
// capturer or synthetic frames push I420 frames into it, and a local video
// track made from it (Room::create_video_track) sends them.
//
// Shared between the caller that pushes frames and the track that sends
// them. capture_frame() may be called from any thread; the bridge's source
// serialises the pushes. The encoder may scale frames down or skip some when
// the connection asks for less; the published size stays the source's.
#pragma once

#include "platform/livekit/track.h"
#include "platform/livekit/types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace brenthal {
class VideoFrame;
class VideoTrackSource;
}  // namespace brenthal

namespace livekit {

class VideoSource {
 public:
  // The largest frame side a source takes.
  static constexpr int kMaxSide = 8192;

  // A source announced as `width` x `height`; 0 x 0 takes the size of the
  // first frame pushed.
  VideoSource(VideoDimensions dimensions, bool is_screencast);
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  // Copies one I420 frame with tightly packed planes and pushes it. False
  // when the frame is malformed (its size and buffer disagree, or a side is
  // out of range) or when nothing watches the source yet.
  bool capture_frame(const VideoFrame& frame);

  // Pushes a frame whose buffer the caller made (a camera's converted picture) without
  // copying it, and counts it as captured. False when nothing watches the source yet.
  bool capture_native(const brenthal::VideoFrame& frame);

  // The announced size (the first frame's once one came when it was 0 x 0).
  [[nodiscard]] VideoDimensions dimensions() const;
  // Frames the caller pushed that were well formed.
  [[nodiscard]] uint64_t captured_frames() const { return captured_.load(); }

  // Calls `listener` whenever the size differs from the one last told, the
  // first time from `told` (what was announced for the track): a source made
  // 0 x 0 learns its size from its first frame. Runs on the pushing thread,
  // or at once on this one when the size already differs. Replaces an
  // earlier listener; an empty one removes it.
  void set_resize_listener(std::function<void(VideoDimensions)> listener, VideoDimensions told);
  [[nodiscard]] const std::shared_ptr<brenthal::VideoTrackSource>& bridge() const {
    return source_;
  }

 private:
  void tell_size();

  const std::shared_ptr<brenthal::VideoTrackSource> source_;
  std::atomic<uint64_t> captured_{0};
  std::mutex listener_mutex_;
  std::function<void(VideoDimensions)> listener_;  // guarded by listener_mutex_
  VideoDimensions told_{};                         // guarded by listener_mutex_
};

// Placeholder frames: until the source has counted a captured frame, a black frame of its size
// goes in every 100 ms (wall-clock timestamps, not counted), so that a track published before
// its camera's first picture still shows something. Ends by itself once a frame was captured
// or the source is gone; the caller runs it as one of its tasks.
[[nodiscard]] boost::asio::awaitable<void> push_placeholder_frames(
    std::weak_ptr<VideoSource> source);

// The byte size of a tightly packed I420 frame (chroma planes at half width
// and half height, rounded up).
[[nodiscard]] std::size_t i420_size(int width, int height);

}  // namespace livekit
