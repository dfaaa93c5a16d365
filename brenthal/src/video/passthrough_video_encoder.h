// Bridge-internal: the pass-through encoder for senders pinned to "preencoded", and its
// factory. Frames reaching it carry one encoded access unit each (encoded_video_frame_buffer.h);
// it hands the unit to RTP packetisation as if it had encoded it.
//
// It keeps the stream decodable: delta frames go only while no frame has been missed since the
// last key frame (otherwise they are dropped and a key frame is asked of the producer), the
// sender's target rates go back to the producer, AV1 units are repaired into the form the
// packetiser takes, and the codec-specific information packetisation needs is filled in.
// libwebrtc calls one encoder from one encoder queue at a time; SetRates may come from another
// thread and crosses to Encode under the encoder's lock.

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/video/video_codec_type.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_encoder_factory.h"

namespace brenthal {

// The libwebrtc codec of a codec name, matched exactly ("H265" and "HEVC" both H.265); generic
// for any other name.
[[nodiscard]] webrtc::VideoCodecType codec_type_of_name(const std::string& name);

class PassthroughVideoEncoderFactory final : public webrtc::VideoEncoderFactory {
 public:
  PassthroughVideoEncoderFactory();

  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override { return formats_; }
  std::vector<webrtc::SdpVideoFormat> GetImplementations() const override { return formats_; }
  CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                 absl::optional<std::string> scalability_mode) const override;
  std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(
      const webrtc::SdpVideoFormat& format) override;

 private:
  const std::vector<webrtc::SdpVideoFormat> formats_;
};

}  // namespace brenthal
