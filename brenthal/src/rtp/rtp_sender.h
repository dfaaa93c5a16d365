// The bridge's object for one RTP sender: its parameters and its track.
//
// Shared; keeps the libwebrtc peer connection it belongs to alive. Calls go straight to
// libwebrtc's sender proxy; any thread. Destroying it does not affect the libwebrtc sender.

#pragma once

#include <memory>

#include "brenthal/src/events/states.h"
#include "brenthal/src/rtp/rtp_parameters.h"
#include "brenthal/src/runtime/native_ref.h"
#include "brenthal/src/runtime/rtc_error.h"
#include "brenthal/src/video/video_encoder_backend.h"

namespace webrtc {
class PeerConnectionInterface;
class RtpSenderInterface;
}  // namespace webrtc

namespace brenthal {

class MediaStreamTrack;
class TrackRegistry;

class RtpSender {
 public:
  // Bridge-internal.
  RtpSender(std::shared_ptr<TrackRegistry> tracks, webrtc::RtpSenderInterface* sender,
            webrtc::PeerConnectionInterface* peer_connection);
  ~RtpSender();
  RtpSender(const RtpSender&) = delete;
  RtpSender& operator=(const RtpSender&) = delete;

  [[nodiscard]] RtpParametersRecord get_parameters() const;
  // Fails with the RTC error text when libwebrtc refuses; the sender keeps its parameters then.
  [[nodiscard]] Fallible<void> set_parameters(RtpParametersRecord parameters);
  // The registry's one bridge object for the sender's track; null when it has none.
  [[nodiscard]] std::shared_ptr<MediaStreamTrack> track() const;
  [[nodiscard]] MediaType media_type() const;
  [[nodiscard]] std::string id() const;
  // Pins the encoder backend of a video sender ("auto" removes the pin); an audio sender only
  // logs a warning.
  void set_video_encoder_backend(VideoEncoderBackend backend);

  [[nodiscard]] webrtc::RtpSenderInterface* native() const { return sender_.get(); }

 private:
  const std::shared_ptr<TrackRegistry> tracks_;
  const NativeRef<webrtc::RtpSenderInterface> sender_;
  const NativeRef<webrtc::PeerConnectionInterface> peer_connection_;
};

}  // namespace brenthal
