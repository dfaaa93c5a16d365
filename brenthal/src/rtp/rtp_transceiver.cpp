/*
 * Presents libwebrtc's transceivers, receivers and streams as bridge objects. A transceiver makes
 * sender and receiver wrappers, and a receiver makes stream wrappers, handing on the same registry
 * so that they all resolve tracks through it; a transceiver also passes on its peer connection.
 * The state stays in libwebrtc and is read on each call.
 */
#include "brenthal/src/rtp/rtp_transceiver.h"

#include "api/media_stream_interface.h"
#include "api/peer_connection_interface.h"
#include "api/rtp_receiver_interface.h"
#include "api/rtp_transceiver_interface.h"
#include "brenthal/src/rtp/rtp_parameters_native.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/sdp/jsep_observers.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/track_registry.h"
#include "brenthal/src/track/video_track.h"

namespace brenthal {

MediaStream::MediaStream(std::shared_ptr<TrackRegistry> tracks,
                         webrtc::MediaStreamInterface* stream)
    : tracks_(std::move(tracks)), stream_(stream) {}

MediaStream::~MediaStream() = default;

std::string MediaStream::id() const { return stream_->id(); }

std::vector<std::shared_ptr<AudioTrack>> MediaStream::audio_tracks() const {
  std::vector<std::shared_ptr<AudioTrack>> out;
  // GetAudioTracks returns a list of its own, so tracks added to the stream later are missing from
  // `out`.
  for (const auto& track : stream_->GetAudioTracks()) out.push_back(tracks_->track_for(*track));
  return out;
}

std::vector<std::shared_ptr<VideoTrack>> MediaStream::video_tracks() const {
  std::vector<std::shared_ptr<VideoTrack>> out;
  for (const auto& track : stream_->GetVideoTracks()) out.push_back(tracks_->track_for(*track));
  return out;
}

RtpReceiver::RtpReceiver(std::shared_ptr<TrackRegistry> tracks,
                         webrtc::RtpReceiverInterface* receiver,
                         webrtc::PeerConnectionInterface* peer_connection)
    : tracks_(std::move(tracks)), receiver_(receiver), peer_connection_(peer_connection) {}

RtpReceiver::~RtpReceiver() = default;

std::string RtpReceiver::id() const { return receiver_->id(); }

MediaType RtpReceiver::media_type() const {
  return static_cast<MediaType>(receiver_->media_type());
}

std::shared_ptr<MediaStreamTrack> RtpReceiver::track() const {
  auto track = receiver_->track();
  // The registry is given the dereferenced track, so a receiver without one must be caught first.
  return track ? tracks_->track_for(*track) : nullptr;
}

std::vector<std::shared_ptr<MediaStream>> RtpReceiver::streams() const {
  std::vector<std::shared_ptr<MediaStream>> out;
  // Each call makes new wrappers, so two calls give different pointers for one stream; compare
  // id() instead.
  for (const auto& stream : receiver_->streams())
    out.push_back(std::make_shared<MediaStream>(tracks_, stream.get()));
  return out;
}

RtpParametersRecord RtpReceiver::get_parameters() const {
  return from_native(receiver_->GetParameters());
}

RtpTransceiver::RtpTransceiver(std::shared_ptr<TrackRegistry> tracks,
                               webrtc::RtpTransceiverInterface* transceiver,
                               webrtc::PeerConnectionInterface* peer_connection)
    : tracks_(std::move(tracks)), transceiver_(transceiver), peer_connection_(peer_connection) {}

RtpTransceiver::~RtpTransceiver() = default;

TransceiverDirection RtpTransceiver::direction() const {
  // Converted by number: the values of TransceiverDirection must match those of libwebrtc's enum.
  return static_cast<TransceiverDirection>(transceiver_->direction());
}

MediaType RtpTransceiver::media_type() const {
  return static_cast<MediaType>(transceiver_->media_type());
}

std::string RtpTransceiver::mid() const { return transceiver_->mid().value_or(std::string()); }

std::shared_ptr<RtpSender> RtpTransceiver::sender() const {
  // A new wrapper on each call, around the transceiver's libwebrtc sender. The temporary reference
  // from sender() lasts until make_shared returns, so the raw pointer is valid while the
  // constructor runs.
  return std::make_shared<RtpSender>(tracks_, transceiver_->sender().get(), peer_connection_.get());
}

std::shared_ptr<RtpReceiver> RtpTransceiver::receiver() const {
  return std::make_shared<RtpReceiver>(tracks_, transceiver_->receiver().get(),
                                       peer_connection_.get());
}

Fallible<void> RtpTransceiver::set_codec_preferences(
    const std::vector<RtpCodecCapabilityRecord>& codecs) {
  std::vector<webrtc::RtpCodecCapability> native;
  native.reserve(codecs.size());
  // The order is kept because it is the preference: the first codec is the most wanted. An empty
  // list brings back libwebrtc's default order.
  for (const auto& codec : codecs) native.push_back(to_native(codec));
  auto error = transceiver_->SetCodecPreferences(native);
  if (!error.ok()) return std::unexpected(rtc_error_text(error));
  return {};
}

}  // namespace brenthal
