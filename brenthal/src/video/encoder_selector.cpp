/*
 * Answers libwebrtc's encoder callbacks with a format tagged for the pinned backend, at most once
 * per reported encoder on rate and resolution updates.
 */
#include "brenthal/src/video/encoder_selector.h"

#include "brenthal/src/video/video_encoder_factory.h"

namespace brenthal {

void FixedVideoEncoderSelector::OnCurrentEncoder(const webrtc::SdpVideoFormat& format) {
  current_format_ = format;
  // Each report starts afresh: a mismatch re-arms the request, a match silences it.
  settled_ = backend_preference_of(format) == backend_;
}

absl::optional<webrtc::SdpVideoFormat> FixedVideoEncoderSelector::ask_once() {
  if (settled_ || !current_format_) return absl::nullopt;
  // Set before the switch happens, so the frequent updates that follow do not repeat the request.
  settled_ = true;
  return tag_backend(*current_format_, backend_);
}

absl::optional<webrtc::SdpVideoFormat> FixedVideoEncoderSelector::OnAvailableBitrate(
    const webrtc::DataRate&) {
  return ask_once();
}

absl::optional<webrtc::SdpVideoFormat> FixedVideoEncoderSelector::OnResolutionChange(
    const webrtc::RenderResolution&) {
  return ask_once();
}

absl::optional<webrtc::SdpVideoFormat> FixedVideoEncoderSelector::OnEncoderBroken() {
  if (!current_format_) return absl::nullopt;
  // Ignores `settled_`, since a broken encoder needs replacing even when its backend already
  // matched.
  settled_ = true;
  return tag_backend(*current_format_, backend_);
}

}  // namespace brenthal
