// The video decoder factory for every peer connection: VP8 through our own libvpx decoder
// (vp8_decoder.h), VP9 through libwebrtc's and H.264 through FFmpeg. H.264 is offered only
// when FFmpeg has its decoder; the libraries are not kept loaded for the question, only once an
// H.264 stream is decoded.
// This build has no AV1 decoder, so AV1 is not offered. Immutable after construction; any
// thread. Bridge-internal.

#pragma once

#include <memory>
#include <vector>

#include "api/video_codecs/video_decoder_factory.h"

namespace brenthal {

class VideoDecoderFactory final : public webrtc::VideoDecoderFactory {
 public:
  VideoDecoderFactory();

  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
  CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                 bool reference_scaling) const override;
  std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(
      const webrtc::SdpVideoFormat& format) override;

  [[nodiscard]] bool h264_available() const { return h264_available_; }

 private:
  bool h264_available_ = false;
};

}  // namespace brenthal
