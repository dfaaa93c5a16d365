/*
 * Wraps libwebrtc video frames for reading and builds new ones from a buffer, a capture time and a
 * rotation. The builder only collects values until build, which leaves them in place, so a further
 * call gives another frame over the same buffer.
 */
#include "brenthal/src/video/video_frame.h"

#include "api/video/video_frame.h"

namespace brenthal {

// Copies the frame object, but libwebrtc frames hold their buffer by reference count, so the
// pixels are shared and not copied.
VideoFrame::VideoFrame(const webrtc::VideoFrame& frame)
    : frame_(std::make_unique<webrtc::VideoFrame>(frame)) {}

VideoFrame::~VideoFrame() = default;

VideoFrameBuffer VideoFrame::video_frame_buffer() const {
  return VideoFrameBuffer(frame_->video_frame_buffer().get());
}
int32_t VideoFrame::rotation() const { return static_cast<int32_t>(frame_->rotation()); }
// Reads 0 for a frame made by the builder below, which sets no RTP timestamp.
uint32_t VideoFrame::rtp_timestamp() const { return frame_->timestamp(); }
int64_t VideoFrame::timestamp_us() const { return frame_->timestamp_us(); }

VideoFrameBuilder::VideoFrameBuilder() = default;
VideoFrameBuilder::~VideoFrameBuilder() = default;

void VideoFrameBuilder::set_video_frame_buffer(const VideoFrameBuffer& buffer) {
  buffer_ = std::make_unique<VideoFrameBuffer>(buffer);
}
void VideoFrameBuilder::set_timestamp_us(int64_t timestamp_us) { timestamp_us_ = timestamp_us; }
// Must be one of webrtc::VideoRotation's values, 0, 90, 180 or 270 degrees, since build casts it
// as it is.
void VideoFrameBuilder::set_rotation(int32_t rotation) { rotation_ = rotation; }

std::unique_ptr<VideoFrame> VideoFrameBuilder::build() const {
  // The buffer is the one required part; time and rotation may be left unset.
  if (!buffer_) return nullptr;
  auto frame =
      webrtc::VideoFrame::Builder()
          .set_video_frame_buffer(rtc::scoped_refptr<webrtc::VideoFrameBuffer>(buffer_->native()))
          .set_timestamp_us(timestamp_us_)
          .set_rotation(static_cast<webrtc::VideoRotation>(rotation_))
          .build();
  return std::make_unique<VideoFrame>(frame);
}

std::unique_ptr<VideoFrameBuilder> new_video_frame_builder() {
  return std::make_unique<VideoFrameBuilder>();
}

}  // namespace brenthal
