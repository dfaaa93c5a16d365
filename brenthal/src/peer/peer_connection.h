// One libwebrtc peer connection, driven by the room client.
//
// Made by PeerConnectionFactory::create_peer_connection. Keeps the runtime, libwebrtc's factory
// and the user's observer alive as long as it lives; destroying it releases the connection but
// does not close it (call `close` first). Operations may be called from any thread and go
// straight to libwebrtc; operations that complete later take a PeerContext and a completion,
// called exactly once on the signaling thread. Observer events arrive on the signaling thread.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/events/states.h"
#include "brenthal/src/rtp/rtp_parameters.h"
#include "brenthal/src/runtime/native_ref.h"
#include "brenthal/src/runtime/rtc_error.h"

namespace webrtc {
class PeerConnectionFactoryInterface;
class PeerConnectionInterface;
}  // namespace webrtc

namespace brenthal {

class DataChannel;
class IceCandidate;
class MediaStreamTrack;
class NativePeerConnectionObserver;
class RtcRuntime;
class RtpSender;
class RtpTransceiver;
class SessionDescription;
class TrackRegistry;
struct DataChannelInit;

struct IceServer {
  std::vector<std::string> urls;
  std::string username;
  std::string password;
};

struct RtcConfiguration {
  std::vector<IceServer> ice_servers;
  int32_t continual_gathering_policy = 0;  // 0 gather once, 1 gather continually
  int32_t ice_transport_type = 3;          // 0 none, 1 relay, 2 no host, 3 all
  // Candidate sessions gathered ahead of the first local description (0: none, gathering starts
  // with it). A later change of ICE servers gathers them anew.
  int32_t ice_candidate_pool_size = 0;
  // SCTP SNAP; this libwebrtc has no such switch, so the flag is carried but has no effect.
  bool enable_sctp_snap = false;
};

// libwebrtc's offer/answer options, field for field (-1 = undefined for the two counts).
struct OfferAnswerOptions {
  int32_t offer_to_receive_video = -1;
  int32_t offer_to_receive_audio = -1;
  bool voice_activity_detection = true;
  bool ice_restart = false;
  bool use_rtp_mux = true;
  bool raw_packetization_for_video = false;
  int32_t num_simulcast_layers = 1;
  bool use_obsolete_sctp_sdp = false;
};

class PeerConnection {
 public:
  // Bridge-internal: the factory constructs, then calls `initialize`.
  PeerConnection(std::shared_ptr<RtcRuntime> runtime, std::shared_ptr<TrackRegistry> tracks,
                 webrtc::PeerConnectionFactoryInterface* factory,
                 std::unique_ptr<PeerConnectionObserverWrapper> observer);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Creates the libwebrtc connection; false (and an error log) when libwebrtc refuses.
  [[nodiscard]] bool initialize(const RtcConfiguration& configuration);

  void create_offer(const OfferAnswerOptions& options, PeerContext context,
                    CreateSdpCompletion completion);
  void create_answer(const OfferAnswerOptions& options, PeerContext context,
                     CreateSdpCompletion completion);
  void set_local_description(std::unique_ptr<SessionDescription> description, PeerContext context,
                             RtcErrorCompletion on_complete);
  void set_remote_description(std::unique_ptr<SessionDescription> description, PeerContext context,
                              RtcErrorCompletion on_complete);
  // Moves the candidate out of `candidate`, which is empty afterwards. An already empty
  // candidate completes with an INVALID_PARAMETER error.
  void add_ice_candidate(const std::shared_ptr<IceCandidate>& candidate, PeerContext context,
                         RtcErrorCompletion on_complete);

  // The label is taken up to its first NUL character.
  [[nodiscard]] Fallible<std::shared_ptr<DataChannel>> create_data_channel(
      const std::string& label, const DataChannelInit& init);
  [[nodiscard]] Fallible<std::shared_ptr<RtpTransceiver>> add_transceiver(
      const std::shared_ptr<MediaStreamTrack>& track, const RtpTransceiverInitRecord& init);
  [[nodiscard]] Fallible<std::shared_ptr<RtpTransceiver>> add_transceiver_for_media(
      MediaType kind, const RtpTransceiverInitRecord& init);
  [[nodiscard]] Fallible<void> remove_track(const std::shared_ptr<RtpSender>& sender);
  [[nodiscard]] Fallible<void> set_configuration(const RtcConfiguration& configuration);

  // New bridge objects on every call, in libwebrtc's order.
  [[nodiscard]] std::vector<std::shared_ptr<RtpSender>> get_senders() const;
  [[nodiscard]] std::vector<std::shared_ptr<RtpTransceiver>> get_transceivers() const;

  void get_stats(PeerContext context, StatsCompletion on_stats);

  // Deep copies; null before a description is set.
  [[nodiscard]] std::unique_ptr<SessionDescription> local_description() const;
  [[nodiscard]] std::unique_ptr<SessionDescription> remote_description() const;
  [[nodiscard]] SignalingState signaling_state() const;
  [[nodiscard]] PeerConnectionState peer_connection_state() const;
  [[nodiscard]] IceConnectionState ice_connection_state() const;
  [[nodiscard]] IceGatheringState ice_gathering_state() const;
  void close();

  [[nodiscard]] webrtc::PeerConnectionInterface* native() const { return peer_connection_.get(); }

 private:
  const std::shared_ptr<RtcRuntime> runtime_;
  const std::shared_ptr<TrackRegistry> tracks_;
  NativeRef<webrtc::PeerConnectionFactoryInterface> factory_;
  std::unique_ptr<NativePeerConnectionObserver> native_observer_;
  NativeRef<webrtc::PeerConnectionInterface> peer_connection_;  // set once by initialize
};

}  // namespace brenthal
