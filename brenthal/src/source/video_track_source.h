// A video source fed by the caller: the camera's capture thread, a screen capturer, or
// synthetic frames. Tracks made from it (PeerConnectionFactory::create_video_track) send what is
// pushed here, adapted by libwebrtc to the size and rate the encoder asks for.
//
// Shared. `on_captured_frame` may be called from any thread; the source's lock serialises the
// pushes with each other and with `video_resolution`.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "brenthal/src/runtime/native_ref.h"

namespace webrtc {
class VideoTrackSourceInterface;
}

namespace brenthal {

class PacketTrailerHandler;
class VideoFrame;

// Values the producer sends with one frame through the packet trailer.
struct CapturedFrameMetadata {
  uint64_t user_timestamp = 0;
  uint32_t frame_id = 0;
  std::vector<uint8_t> user_data;
};

struct VideoResolution {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const VideoResolution&, const VideoResolution&) = default;
};

class VideoTrackSource {
 public:
  class InternalSource;

  // A resolution of 0 in either direction is taken from the first frame pushed.
  VideoTrackSource(VideoResolution resolution, bool is_screencast);
  ~VideoTrackSource();
  VideoTrackSource(const VideoTrackSource&) = delete;
  VideoTrackSource& operator=(const VideoTrackSource&) = delete;

  // True when the frame went on to libwebrtc, false when the adapter dropped it (nobody
  // watches the source, or the encoder wants fewer frames). The frame's buffer is shared, and
  // copied only when it has to be scaled or rotated. A frame of pre-encoded video
  // (encoded_video_frame_buffer.h) passes untouched, numbered per source. With a packet
  // trailer installed, the metadata goes to it with the frame's capture time.
  bool on_captured_frame(const VideoFrame& frame,
                         const std::optional<CapturedFrameMetadata>& metadata = std::nullopt);
  // Installs (or, with null, removes) the send trailer of the source's track.
  void set_packet_trailer_handler(std::shared_ptr<PacketTrailerHandler> handler);
  [[nodiscard]] VideoResolution video_resolution() const;

  [[nodiscard]] webrtc::VideoTrackSourceInterface* native() const;

 private:
  NativeRef<InternalSource> source_;
};

[[nodiscard]] std::shared_ptr<VideoTrackSource> new_video_track_source(VideoResolution resolution,
                                                                       bool is_screencast);

}  // namespace brenthal
