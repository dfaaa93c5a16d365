// Our first offer or answer on a connection waits for the connection's first local candidates
// and carries them in its SDP.
//
// Sent at once, it would reach the server before any candidate of ours: the server starts its
// checks with nothing to check, and candidates trickled a moment later wait for its next
// pacing step (some 20 ms on the development server) before they are tried. Host candidates are
// gathered within a millisecond or two of the local description being set, so the wait is
// short; it ends after kFirstCandidatesWait when none comes (a relay-only connection, say).
// Candidates gathered later trickle as before, after the description.
// Runs on the session's strand.
#include "brenthal/src/jsep.h"
#include "brenthal/src/peer_connection.h"
#include "platform/livekit/rtc_session_state.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace livekit::rtc_detail {

namespace {

constexpr std::chrono::milliseconds kFirstCandidatesWait{20};

void send_request(RtcSession::State& s, proto::SignalRequest request) {
  if (!s.closed) {
    s.callbacks.send(std::move(request));
  }
}

void send_now(RtcSession::State& s, proto::SignalRequest request) {
  if (request.has_answer()) {
    s.last_answer = request.answer();
  }
  send_request(s, std::move(request));
}

// Sends the held description, with the candidates its connection has by now, then the
// trickles held behind it.
void release(RtcSession& session, Peer& peer) {
  auto& s = RtcSessionAccess::state(session);
  if (!peer.held_description) {
    return;
  }
  proto::SignalRequest request = std::move(*peer.held_description);
  peer.held_description.reset();
  if (peer.hold_timer) {
    peer.hold_timer->cancel();
    peer.hold_timer.reset();
  }
  std::string sdp;
  if (auto local = peer.pc->local_description()) {
    sdp = local->sdp_text();
    auto* description = request.has_offer() ? request.mutable_offer() : request.mutable_answer();
    description->set_sdp(sdp);
  }
  send_now(s, std::move(request));
  // Candidates the description carries need no trickle of their own.
  for (auto& trickle : peer.held_trickles) {
    auto init = nlohmann::json::parse(trickle.trickle().candidateinit(), nullptr, false);
    const bool carried = init.is_object() && init.contains("candidate") &&
                         init["candidate"].is_string() &&
                         sdp.find("a=" + init["candidate"].get<std::string>()) != std::string::npos;
    if (!carried) {
      send_request(s, std::move(trickle));
    }
  }
  peer.held_trickles.clear();
}

Peer& peer_of(RtcSession& session, proto::SignalTarget target) {
  auto& s = RtcSessionAccess::state(session);
  return target == proto::SUBSCRIBER ? s.subscriber : s.publisher;
}

}  // namespace

void send_description(RtcSession& session, Peer& peer, proto::SignalRequest request) {
  auto& s = RtcSessionAccess::state(session);
  if (peer.candidates_seen || peer.held_description) {
    send_now(s, std::move(request));
    return;
  }
  peer.held_description = std::move(request);
  peer.hold_timer = std::make_shared<boost::asio::steady_timer>(s.strand, kFirstCandidatesWait);
  peer.hold_timer->async_wait([weak = session.weak_from_this(), strand = s.strand,
                               target = peer.target](boost::system::error_code ec) {
    if (ec) {
      return;
    }
    on_strand(weak, strand,
              [target](RtcSession& session) { release(session, peer_of(session, target)); });
  });
}

void send_trickle(RtcSession& session, Peer& peer, proto::SignalRequest request) {
  auto& s = RtcSessionAccess::state(session);
  const bool first = !peer.candidates_seen;
  peer.candidates_seen = true;
  if (!peer.held_description) {
    send_request(s, std::move(request));
    return;
  }
  peer.held_trickles.push_back(std::move(request));
  if (first) {
    // The rest of this gathering pass is reported right behind the first candidate: let those
    // already on their way join the hold before the description goes.
    on_strand(session.weak_from_this(), s.strand, [target = peer.target](RtcSession& session) {
      release(session, peer_of(session, target));
    });
  }
}

}  // namespace livekit::rtc_detail
