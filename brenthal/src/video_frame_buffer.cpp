/*
 * Forwards size, stride and plane queries to a referenced libwebrtc buffer, and converts between
 * the generic handle and its I420 view. Both directions take a new reference, so either handle may
 * be dropped first. No accessor tests for null, so both kinds of handle must be made from a real
 * buffer.
 */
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

I420Buffer VideoFrameBuffer::to_i420() const {
  // Keeps a freshly converted buffer alive until the returned view holds its own reference.
  auto i420 = buffer_->ToI420();
  return I420Buffer(i420.get());
}

I420Buffer::I420Buffer(const webrtc::I420BufferInterface* buffer) : buffer_(buffer) {}
I420Buffer::~I420Buffer() = default;
I420Buffer::I420Buffer(const I420Buffer&) = default;
I420Buffer& I420Buffer::operator=(const I420Buffer&) = default;

int I420Buffer::width() const { return buffer_->width(); }
int I420Buffer::height() const { return buffer_->height(); }
int I420Buffer::chroma_width() const { return buffer_->ChromaWidth(); }
int I420Buffer::chroma_height() const { return buffer_->ChromaHeight(); }
const uint8_t* I420Buffer::data_y() const { return buffer_->DataY(); }
const uint8_t* I420Buffer::data_u() const { return buffer_->DataU(); }
const uint8_t* I420Buffer::data_v() const { return buffer_->DataV(); }
int I420Buffer::stride_y() const { return buffer_->StrideY(); }
int I420Buffer::stride_u() const { return buffer_->StrideU(); }
int I420Buffer::stride_v() const { return buffer_->StrideV(); }

VideoFrameBuffer I420Buffer::buffer() const {
  // The cast only fits the generic handle's non-const pointer; no pixels are copied, so writes
  // through either handle show in both.
  return VideoFrameBuffer(const_cast<webrtc::I420BufferInterface*>(buffer_.get()));
}

VideoFrameBuffer new_i420_buffer(int width, int height) {
  auto buffer = webrtc::I420Buffer::Create(width, height);
  // Create does not initialise the pixels, so they are blackened before anyone can see them.
  webrtc::I420Buffer::SetBlack(buffer.get());
  return VideoFrameBuffer(buffer.get());
}

}  // namespace brenthal
