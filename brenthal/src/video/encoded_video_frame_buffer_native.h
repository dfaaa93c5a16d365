// Bridge-internal: the libwebrtc side of an encoded frame buffer (see
// encoded_video_frame_buffer.h). Reports itself as a native buffer; converting it to I420
// gives a black picture of its size, so that a real encoder that meets one by mistake encodes
// black instead of crashing.

#pragma once

#include <atomic>
#include <memory>

#include "api/scoped_refptr.h"
#include "api/video/encoded_image.h"
#include "api/video/video_frame_buffer.h"
#include "brenthal/src/video/encoded_video_frame_buffer.h"

namespace brenthal {

class EncodedVideoFrameBuffer : public webrtc::VideoFrameBuffer {
 public:
  EncodedVideoFrameBuffer(const EncodedAccessUnit& unit);

  Type type() const override { return Type::kNative; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  rtc::scoped_refptr<webrtc::I420BufferInterface> ToI420() override;

  EncodedCodec codec() const { return codec_; }
  EncodedFrameKind kind() const { return kind_; }
  const rtc::scoped_refptr<webrtc::EncodedImageBuffer>& data() const { return data_; }
  void request_key_frame() const {
    if (key_frame_request_) key_frame_request_->store(true);
  }
  const std::shared_ptr<EncodedRateControlState>& rate_control() const { return rate_control_; }

  // Written by the video source that passes the buffer on, before libwebrtc sees it.
  void stamp(uint64_t source_id, uint64_t frame_number) {
    source_id_.store(source_id);
    frame_number_.store(frame_number);
  }
  uint64_t source_id() const { return source_id_.load(); }
  uint64_t frame_number() const { return frame_number_.load(); }

  // The encoded buffer inside `buffer`, or null when it is another kind.
  static EncodedVideoFrameBuffer* from(webrtc::VideoFrameBuffer* buffer);

 private:
  const EncodedCodec codec_;
  const EncodedFrameKind kind_;
  const int width_;
  const int height_;
  const rtc::scoped_refptr<webrtc::EncodedImageBuffer> data_;
  const std::shared_ptr<std::atomic<bool>> key_frame_request_;
  const std::shared_ptr<EncodedRateControlState> rate_control_;
  std::atomic<uint64_t> source_id_{0};
  std::atomic<uint64_t> frame_number_{0};
};

}  // namespace brenthal
