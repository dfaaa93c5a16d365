// libwebrtc's video encoder factory for every peer connection: libwebrtc's software encoders
// (VP8 and VP9 through libvpx, H.264 through OpenH264; this build has no AV1 encoder), chosen
// per sender by the backend preference in the format parameter "x-livekit-video-encoder-backend".
//
// No hardware encoder exists here: a hardware preference is reported unavailable and answered
// with software; LIVEKIT_PREFERRED_HW_ENCODER is read once at construction and only warned
// about. The peer connection factory registers the pass-through encoder as the "preencoded"
// backend (default_encoder_backends); without it a "preencoded" sender gets no encoder rather
// than a real one. Every encoder handed out for a sender that is not preencoded is guarded: a
// pre-encoded frame reaching it is dropped. Immutable after construction: libwebrtc may call it
// from any of its threads. Bridge-internal.

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "brenthal/src/video/video_encoder_backend.h"

namespace brenthal {

[[nodiscard]] std::optional<VideoEncoderBackend> backend_preference_of(
    const webrtc::SdpVideoFormat& format);
[[nodiscard]] webrtc::SdpVideoFormat strip_backend_preference(webrtc::SdpVideoFormat format);
[[nodiscard]] webrtc::SdpVideoFormat tag_backend(webrtc::SdpVideoFormat format,
                                                 VideoEncoderBackend backend);
// Equal ignoring ASCII case, or both one of "H265" and "HEVC".
[[nodiscard]] bool codec_names_match(std::string_view a, std::string_view b);

struct BackendEntry {
  VideoEncoderBackend kind;
  std::unique_ptr<webrtc::VideoEncoderFactory> factory;
};

// The backends of this build: the pass-through encoder for "preencoded" senders.
[[nodiscard]] std::vector<BackendEntry> default_encoder_backends();

class VideoEncoderFactory final : public webrtc::VideoEncoderFactory {
 public:
  class InternalFactory;

  // `registry`: extra backends (hardware or pass-through), in order of preference.
  explicit VideoEncoderFactory(std::vector<BackendEntry> registry = {});
  ~VideoEncoderFactory() override;

  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
  std::vector<webrtc::SdpVideoFormat> GetImplementations() const override;
  CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                 absl::optional<std::string> scalability_mode) const override;
  std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(
      const webrtc::SdpVideoFormat& format) override;

  [[nodiscard]] InternalFactory& internal() const { return *internal_; }

 private:
  const std::unique_ptr<InternalFactory> internal_;
};

class VideoEncoderFactory::InternalFactory final : public webrtc::VideoEncoderFactory {
 public:
  explicit InternalFactory(std::vector<BackendEntry> registry);
  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override;
  std::vector<webrtc::SdpVideoFormat> GetImplementations() const override;
  CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                 absl::optional<std::string> scalability_mode) const override;
  std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(
      const webrtc::SdpVideoFormat& format) override;

 private:
  std::unique_ptr<webrtc::VideoEncoder> create_default(const webrtc::SdpVideoFormat& format);
  const std::vector<BackendEntry> registry_;
};

}  // namespace brenthal
