// Pins the encoder backend of one video sender.
//
// Installed in the libwebrtc sender by RtpSender::set_video_encoder_backend. When libwebrtc
// reports an encoder without the pinned backend, the next bitrate or resolution update asks it
// to switch to the same format tagged with that backend; the video encoder factory reads the
// tag when it makes the next encoder. Owned by the libwebrtc sender; called on its encoder
// queue. Bridge-internal.

#pragma once

#include <optional>

#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "brenthal/src/video/video_encoder_backend.h"

namespace brenthal {

class FixedVideoEncoderSelector final
    : public webrtc::VideoEncoderFactory::EncoderSelectorInterface {
 public:
  explicit FixedVideoEncoderSelector(VideoEncoderBackend backend) : backend_(backend) {}

  void OnCurrentEncoder(const webrtc::SdpVideoFormat& format) override;
  absl::optional<webrtc::SdpVideoFormat> OnAvailableBitrate(const webrtc::DataRate& rate) override;
  absl::optional<webrtc::SdpVideoFormat> OnResolutionChange(
      const webrtc::RenderResolution& resolution) override;
  absl::optional<webrtc::SdpVideoFormat> OnEncoderBroken() override;

 private:
  absl::optional<webrtc::SdpVideoFormat> ask_once();

  const VideoEncoderBackend backend_;
  bool settled_ = false;
  std::optional<webrtc::SdpVideoFormat> current_format_;
};

}  // namespace brenthal
