/*
 * Wraps one libwebrtc sender: parameter records are converted on the way in and out, and its track
 * is looked up in the shared registry. Nothing is cached, so each getter asks libwebrtc anew. The
 * encoder backend is pinned by handing the sender a selector.
 */
#include "brenthal/src/rtp/rtp_sender.h"

#include "api/peer_connection_interface.h"
#include "api/rtp_sender_interface.h"
#include "brenthal/src/rtp/rtp_parameters_native.h"
#include "brenthal/src/sdp/jsep_observers.h"
#include "brenthal/src/track/media_stream_track.h"
#include "brenthal/src/track/track_registry.h"
#include "brenthal/src/video/encoder_selector.h"
#include "rtc_base/logging.h"

namespace brenthal {

RtpSender::RtpSender(std::shared_ptr<TrackRegistry> tracks, webrtc::RtpSenderInterface* sender,
                     webrtc::PeerConnectionInterface* peer_connection)
    : tracks_(std::move(tracks)), sender_(sender), peer_connection_(peer_connection) {}

RtpSender::~RtpSender() = default;

RtpParametersRecord RtpSender::get_parameters() const {
  return from_native(sender_->GetParameters());
}

Fallible<void> RtpSender::set_parameters(RtpParametersRecord parameters) {
  // libwebrtc refuses parameters that don't follow from a preceding GetParameters, so callers
  // start from a get_parameters() record and change that.
  auto error = sender_->SetParameters(to_native(parameters));
  if (!error.ok()) return std::unexpected(rtc_error_text(error));
  return {};
}

std::shared_ptr<MediaStreamTrack> RtpSender::track() const {
  auto track = sender_->track();
  return track ? tracks_->track_for(*track) : nullptr;
}

// The cast maps by number, so both enums must keep the same values.
MediaType RtpSender::media_type() const { return static_cast<MediaType>(sender_->media_type()); }

std::string RtpSender::id() const { return sender_->id(); }

void RtpSender::set_video_encoder_backend(VideoEncoderBackend backend) {
  if (sender_->media_type() != cricket::MEDIA_TYPE_VIDEO) {
    RTC_LOG(LS_WARNING) << "Ignoring video encoder backend preference on non-video sender.";
    return;
  }
  if (backend == VideoEncoderBackend::Auto) {
    // A null selector gives the choice of encoder back to libwebrtc.
    sender_->SetEncoderSelector(nullptr);
    return;
  }
  sender_->SetEncoderSelector(std::make_unique<FixedVideoEncoderSelector>(backend));
}

}  // namespace brenthal
