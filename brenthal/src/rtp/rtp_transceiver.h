// The bridge's transceivers, receivers and media streams.
//
// Each is shared between its users and the bridge. A transceiver or receiver also keeps the
// libwebrtc peer connection it belongs to alive. Every call goes straight to libwebrtc's
// object (whose proxy marshals to the signaling thread); any thread.

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brenthal/src/events/states.h"
#include "brenthal/src/rtp/rtp_parameters.h"
#include "brenthal/src/runtime/native_ref.h"
#include "brenthal/src/runtime/rtc_error.h"

namespace webrtc {
class MediaStreamInterface;
class PeerConnectionInterface;
class RtpReceiverInterface;
class RtpTransceiverInterface;
}  // namespace webrtc

namespace brenthal {

class AudioTrack;
class MediaStreamTrack;
class RtpSender;
class TrackRegistry;
class VideoTrack;

class MediaStream {
 public:
  // Bridge-internal.
  MediaStream(std::shared_ptr<TrackRegistry> tracks, webrtc::MediaStreamInterface* stream);
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  [[nodiscard]] std::string id() const;
  [[nodiscard]] std::vector<std::shared_ptr<AudioTrack>> audio_tracks() const;
  [[nodiscard]] std::vector<std::shared_ptr<VideoTrack>> video_tracks() const;

 private:
  const std::shared_ptr<TrackRegistry> tracks_;
  const NativeRef<webrtc::MediaStreamInterface> stream_;
};

class RtpReceiver {
 public:
  // Bridge-internal.
  RtpReceiver(std::shared_ptr<TrackRegistry> tracks, webrtc::RtpReceiverInterface* receiver,
              webrtc::PeerConnectionInterface* peer_connection);
  ~RtpReceiver();
  RtpReceiver(const RtpReceiver&) = delete;
  RtpReceiver& operator=(const RtpReceiver&) = delete;

  [[nodiscard]] std::string id() const;
  [[nodiscard]] MediaType media_type() const;
  // The registry's one bridge object for the receiver's track; null when it has none.
  [[nodiscard]] std::shared_ptr<MediaStreamTrack> track() const;
  [[nodiscard]] std::vector<std::shared_ptr<MediaStream>> streams() const;
  [[nodiscard]] RtpParametersRecord get_parameters() const;

  [[nodiscard]] webrtc::RtpReceiverInterface* native() const { return receiver_.get(); }

 private:
  const std::shared_ptr<TrackRegistry> tracks_;
  const NativeRef<webrtc::RtpReceiverInterface> receiver_;
  const NativeRef<webrtc::PeerConnectionInterface> peer_connection_;
};

class RtpTransceiver {
 public:
  // Bridge-internal.
  RtpTransceiver(std::shared_ptr<TrackRegistry> tracks,
                 webrtc::RtpTransceiverInterface* transceiver,
                 webrtc::PeerConnectionInterface* peer_connection);
  ~RtpTransceiver();
  RtpTransceiver(const RtpTransceiver&) = delete;
  RtpTransceiver& operator=(const RtpTransceiver&) = delete;

  [[nodiscard]] TransceiverDirection direction() const;
  [[nodiscard]] MediaType media_type() const;
  // Empty until the transceiver has been negotiated.
  [[nodiscard]] std::string mid() const;
  [[nodiscard]] std::shared_ptr<RtpSender> sender() const;
  [[nodiscard]] std::shared_ptr<RtpReceiver> receiver() const;
  // Fails with the RTC error text when libwebrtc refuses the list.
  [[nodiscard]] Fallible<void> set_codec_preferences(
      const std::vector<RtpCodecCapabilityRecord>& codecs);

 private:
  const std::shared_ptr<TrackRegistry> tracks_;
  const NativeRef<webrtc::RtpTransceiverInterface> transceiver_;
  const NativeRef<webrtc::PeerConnectionInterface> peer_connection_;
};

}  // namespace brenthal
