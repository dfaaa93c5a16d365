// Media tracks as the room client hands them to callers.
//
// A LocalTrack is made by the media bridge (microphone, camera, screen) or by
// a test, and given to LocalParticipant::publish_track. A RemoteTrack comes
// with a TrackSubscribed event. Both are shared: the room keeps its own
// reference while the track is published or subscribed. Every method is
// thread-safe and returns at once.
#pragma once

#include "brenthal/src/video/video_frame_buffer.h"
#include "platform/livekit/async_queue.h"
#include "platform/livekit/audio_frame_stream.h"
#include "platform/livekit/types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace livekit {

class LocalTrack {
 public:
  virtual ~LocalTrack() = default;
  [[nodiscard]] virtual TrackKind kind() const = 0;
  [[nodiscard]] virtual std::string name() const = 0;
  // Switches the media on or off locally; telling the others is a mute
  // through the local participant.
  virtual void set_enabled(bool enabled) = 0;
  [[nodiscard]] virtual bool enabled() const = 0;
  // A video track's size as announced to the server; 0 x 0 for audio.
  [[nodiscard]] virtual VideoDimensions dimensions() const { return {}; }
};

// Where the three planes of an I420 frame lie: Y at full size, U and V at half width and half
// height (rounded up), each row `stride` bytes after the one above it. The bridge's own record,
// so that a decoder's buffer hands over its planes as they are.
using I420Planes = brenthal::ConstI420Planes;

// One decoded remote video frame, I420. Either its planes are tightly packed in `i420`, or (a
// stream opened for VideoFrameForm::Shared) they are the decoder's own: `shared` holds the
// decoder's buffer for as long as any copy of the frame lives, `shared_planes` points into it,
// and `i420` is empty. Read a frame of either form through i420_planes().
struct VideoFrame {
  int width = 0;
  int height = 0;
  int64_t timestamp_us = 0;
  std::vector<uint8_t> i420;
  std::shared_ptr<const void> shared;
  I420Planes shared_planes;
};

// How a stream hands over its frames: a packed copy of each, or the decoder's own buffer,
// shared without a copy (the decoder does not reuse a buffer while a frame holds it).
enum class VideoFrameForm { Packed, Shared };

// The planes of a frame of either form; nullopt when it has none to read: a side not above
// zero, packed data shorter than its size needs, or shared planes missing or with rows shorter
// than the frame.
[[nodiscard]] std::optional<I420Planes> i420_planes(const VideoFrame& frame);

// Frames a caller reads at its own pace; the oldest video frame is dropped
// when the reader falls behind by more than the stream's capacity. Audio
// streams (audio_frame_stream.h) drop the newest instead: their producer is
// the audio thread, which never waits for the reader.
using VideoFrameStream = AsyncQueue<VideoFrame>;

class RemoteTrack {
 public:
  virtual ~RemoteTrack() = default;
  [[nodiscard]] virtual TrackKind kind() const = 0;
  [[nodiscard]] virtual std::string sid() const = 0;
  // A disabled track delivers nothing (remote audio stays silent).
  virtual void set_enabled(bool enabled) = 0;
  [[nodiscard]] virtual bool enabled() const = 0;
  // Opens a stream of this track's frames on the given executor; an audio
  // track yields audio streams, a video track video streams, and the other
  // call yields a stream that is already closed. The stream closes when the
  // track ends.
  [[nodiscard]] virtual std::shared_ptr<AudioFrameStream> open_audio(
      const boost::asio::any_io_executor& executor, std::size_t capacity = kAudioStreamFrames) = 0;
  [[nodiscard]] virtual std::shared_ptr<VideoFrameStream> open_video(
      const boost::asio::any_io_executor& executor, std::size_t capacity = 1,
      VideoFrameForm form = VideoFrameForm::Packed) = 0;
};

}  // namespace livekit
