// Inside RtcSession: its state, and the negotiation steps that run on its
// strand. Only the session's own sources (and tests that look at what its
// senders hold) include this; nothing here is part of the room client's
// interface.
#pragma once

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/events/states.h"
#include "brenthal/src/peer/peer_connection.h"
#include "platform/livekit/rtc_session.h"
#include "platform/livekit/wake_signal.h"
#include "platform/sequence/run_on.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace brenthal {
class DataChannel;
class PeerConnectionFactory;
class RtpSender;
}  // namespace brenthal

namespace livekit {

using Strand = boost::asio::strand<boost::asio::any_io_executor>;

namespace rtc_detail {

inline constexpr std::size_t kMaxCandidateJsonBytes = 4096;

struct Peer {
  std::shared_ptr<brenthal::PeerConnection> pc;
  bool has_remote = false;
  std::vector<proto::TrickleRequest> queued;
  proto::SignalTarget target = proto::PUBLISHER;
  // Our first description waits for the first local candidates (rtc_first_candidates.cpp);
  // the trickles gathered meanwhile go after it.
  bool candidates_seen = false;
  std::optional<proto::SignalRequest> held_description;
  std::vector<proto::SignalRequest> held_trickles;
  // What names each candidate our first offer carried, so that none is trickled again.
  std::set<std::string> carried;
  std::shared_ptr<boost::asio::steady_timer> hold_timer;
};

}  // namespace rtc_detail

struct RtcSession::State {
  State(Strand strand_in, Callbacks callbacks_in)
      : strand(std::move(strand_in)), callbacks(std::move(callbacks_in)), channel_open(strand) {}

  Strand strand;
  Callbacks callbacks;
  std::shared_ptr<brenthal::PeerConnectionFactory> factory;
  rtc_detail::Peer publisher;
  rtc_detail::Peer subscriber;
  std::shared_ptr<brenthal::DataChannel> reliable;  // ours, on the publisher
  std::shared_ptr<brenthal::DataChannel> lossy;
  std::vector<std::shared_ptr<brenthal::DataChannel>> remote_channels;
  bool publisher_started = false;
  bool negotiating = false;
  bool renegotiate = false;
  bool ice_restart = false;
  std::deque<proto::SessionDescription> offers;
  bool answering = false;
  WakeSignal channel_open;
  bool closed = false;
  brenthal::PeerConnectionState subscriber_state = brenthal::PeerConnectionState::New;
  std::map<std::string, std::string> mid_to_track;       // from the server's last offer
  std::optional<proto::SessionDescription> last_offer;   // the server's, on the subscriber
  std::optional<proto::SessionDescription> last_answer;  // ours, on the subscriber
  std::map<std::string, std::shared_ptr<brenthal::RtpSender>> senders;  // by cid
};

// The bridge calls these on libwebrtc's threads; they only copy and post.
class RtcSessionAccess {
 public:
  static RtcSession::State& state(RtcSession& s) { return *s.state_; }
};

namespace rtc_detail {

// Runs `work(session)` on the strand if the session still lives.
template <typename Work>
void on_strand(const std::weak_ptr<RtcSession>& weak, const Strand& strand, Work work) {
  boost::asio::post(strand, [weak, work = std::move(work)]() mutable {
    if (auto session = weak.lock()) {
      work(*session);
    }
  });
}

// One factory for the process: it owns libwebrtc's threads and the audio device.
std::shared_ptr<brenthal::PeerConnectionFactory> shared_factory();
std::shared_ptr<brenthal::PeerConnectionObserver> make_peer_observer(
    std::weak_ptr<RtcSession> session, Strand strand, proto::SignalTarget target);
brenthal::RtcConfiguration configuration(const proto::JoinResponse& join,
                                         const RoomOptions& options);
brenthal::RtcConfiguration configuration(
    const google::protobuf::RepeatedPtrField<proto::ICEServer>& servers,
    const proto::ClientConfiguration& client, const RoomOptions& options);
void watch_channel(RtcSession& session, const std::shared_ptr<brenthal::DataChannel>& channel);
void add_candidate(Peer& peer, const proto::TrickleRequest& trickle);
void flush_candidates(Peer& peer);
void negotiate_publisher(RtcSession& session);
// The publisher's negotiation is over, answered or failed: one asked for meanwhile starts now.
void end_publisher_negotiation(RtcSession& session);
// Sends our offer or answer on `peer`; the first one waits for the peer's first local
// candidates (at most kFirstCandidatesWait) and goes with them in its SDP.
void send_description(RtcSession& session, Peer& peer, proto::SignalRequest request);
// Sends a trickled candidate of ours, after our description when that is held.
void send_trickle(RtcSession& session, Peer& peer, proto::SignalRequest request);
void answer_next_offer(RtcSession& session);

}  // namespace rtc_detail
}  // namespace livekit
