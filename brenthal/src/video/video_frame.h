// Video frames across the bridge: the builder that makes outgoing frames (camera, screen share)
// and the frame that carries a buffer reference with its timing and rotation.
//
// Each has one owner; a frame's pixels stay in its buffer, which copies share. Any thread.

#pragma once

#include <cstdint>
#include <memory>

#include "brenthal/src/video/video_frame_buffer.h"

namespace webrtc {
class VideoFrame;
}

namespace brenthal {

class VideoFrame {
 public:
  // Bridge-internal: a copy of `frame` (sharing its buffer).
  explicit VideoFrame(const webrtc::VideoFrame& frame);
  ~VideoFrame();
  VideoFrame(const VideoFrame&) = delete;
  VideoFrame& operator=(const VideoFrame&) = delete;

  // Another reference to the frame's buffer.
  [[nodiscard]] VideoFrameBuffer video_frame_buffer() const;
  [[nodiscard]] int32_t rotation() const;  // 0, 90, 180 or 270
  [[nodiscard]] uint32_t rtp_timestamp() const;
  [[nodiscard]] int64_t timestamp_us() const;

  [[nodiscard]] const webrtc::VideoFrame& native() const { return *frame_; }

 private:
  const std::unique_ptr<webrtc::VideoFrame> frame_;
};

class VideoFrameBuilder {
 public:
  VideoFrameBuilder();
  ~VideoFrameBuilder();
  VideoFrameBuilder(const VideoFrameBuilder&) = delete;
  VideoFrameBuilder& operator=(const VideoFrameBuilder&) = delete;

  // The builder keeps its own reference; `buffer` stays valid and independent.
  void set_video_frame_buffer(const VideoFrameBuffer& buffer);
  void set_timestamp_us(int64_t timestamp_us);
  void set_rotation(int32_t rotation);
  // A frame with the current settings; the builder keeps them. Null before a buffer is set.
  [[nodiscard]] std::unique_ptr<VideoFrame> build() const;

 private:
  std::unique_ptr<VideoFrameBuffer> buffer_;
  int64_t timestamp_us_ = 0;
  int32_t rotation_ = 0;
};

[[nodiscard]] std::unique_ptr<VideoFrameBuilder> new_video_frame_builder();

}  // namespace brenthal
