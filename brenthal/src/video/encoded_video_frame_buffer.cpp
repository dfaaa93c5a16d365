/*
 * Builds the native buffer that carries an encoded access unit through libwebrtc's picture path,
 * and recovers it from a generic buffer pointer at the other end.
 */
#include "brenthal/src/video/encoded_video_frame_buffer.h"

#include "api/make_ref_counted.h"
#include "api/video/i420_buffer.h"
#include "brenthal/src/video/encoded_video_frame_buffer_native.h"

namespace brenthal {

// `Create` copies the bytes, so the caller's span need not outlive the call; the two shared
// pointers stay shared with the producer.
EncodedVideoFrameBuffer::EncodedVideoFrameBuffer(const EncodedAccessUnit& unit)
    : codec_(unit.codec),
      kind_(unit.kind),
      width_(unit.width),
      height_(unit.height),
      data_(webrtc::EncodedImageBuffer::Create(unit.data.data(), unit.data.size())),
      key_frame_request_(unit.key_frame_request),
      rate_control_(unit.rate_control) {}

rtc::scoped_refptr<webrtc::I420BufferInterface> EncodedVideoFrameBuffer::ToI420() {
  // Width and height are not checked at construction, so a side of zero or less becomes 2 here to
  // give a picture that can be allocated.
  auto black = webrtc::I420Buffer::Create(width_ > 0 ? width_ : 2, height_ > 0 ? height_ : 2);
  webrtc::I420Buffer::SetBlack(black.get());
  return black;
}

EncodedVideoFrameBuffer* EncodedVideoFrameBuffer::from(webrtc::VideoFrameBuffer* buffer) {
  // Other classes may report kNative too, so the type test alone is not enough and the cast
  // decides.
  if (!buffer || buffer->type() != Type::kNative) return nullptr;
  return dynamic_cast<EncodedVideoFrameBuffer*>(buffer);
}

VideoFrameBuffer new_encoded_video_frame_buffer(const EncodedAccessUnit& unit) {
  auto buffer = rtc::make_ref_counted<EncodedVideoFrameBuffer>(unit);
  return VideoFrameBuffer(buffer.get());
}

}  // namespace brenthal
