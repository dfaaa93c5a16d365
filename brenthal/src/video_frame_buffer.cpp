#include "brenthal/src/video_frame_buffer.h"

#include "api/video/i420_buffer.h"
#include "api/video/video_frame_buffer.h"

namespace brenthal {

VideoFrameBuffer::VideoFrameBuffer(webrtc::VideoFrameBuffer* buffer) : buffer_(buffer) {}
VideoFrameBuffer::~VideoFrameBuffer() = default;
VideoFrameBuffer::VideoFrameBuffer(const VideoFrameBuffer&) = default;
VideoFrameBuffer& VideoFrameBuffer::operator=(const VideoFrameBuffer&) = default;

int VideoFrameBuffer::width() const { return buffer_->width(); }
int VideoFrameBuffer::height() const { return buffer_->height(); }
int32_t VideoFrameBuffer::type() const { return static_cast<int32_t>(buffer_->type()); }

VideoFrameBuffer new_i420_buffer(int width, int height) {
  auto buffer = webrtc::I420Buffer::Create(width, height);
  webrtc::I420Buffer::SetBlack(buffer.get());
  return VideoFrameBuffer(buffer.get());
}

}  // namespace brenthal
