// Our first offer or answer on a connection waits for the connection's first local candidates
// and carries them in its SDP.
//
// Sent at once, it would reach the server before any candidate of ours: the server starts its
// checks with nothing to check, and candidates trickled a moment later wait for its next
// pacing step (some 20 ms on the development server) before they are tried. Host candidates are
// gathered within a millisecond or two of the local description being set, so the wait is
// short; it ends after kFirstCandidatesWait when none comes (a relay-only connection, say).
// Candidates gathered later trickle as before, after the description; an offer's carried ones
// are not trickled again.
// Runs on the session's strand.
#include "brenthal/src/peer/peer_connection.h"
#include "brenthal/src/sdp/jsep.h"
#include "platform/livekit/rtc_session_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace livekit::rtc_detail {

namespace {

constexpr std::chrono::milliseconds kFirstCandidatesWait{20};

// What names a candidate: foundation, component, transport, priority, address, port, and the
// ICE username fragment of its gathering (so that a candidate of a later ICE restart is never
// taken for one of the first description). A trickled candidate's text carries its ufrag as an
// attribute; an SDP line leaves it to its section's "a=ice-ufrag".
std::string candidate_identity(std::string_view line, std::string_view ufrag = {}) {
  for (std::string_view prefix : {"a=", "candidate:"}) {
    if (line.starts_with(prefix)) {
      line.remove_prefix(prefix.size());
    }
  }
  std::string identity;
  int fields = 0;
  bool next_is_ufrag = false;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto end = std::min(line.find(' ', at), line.size());
    const auto field = line.substr(at, end - at);
    at = end + 1;
    if (field.empty()) {
      continue;
    }
    if (fields < 6) {
      identity.append(field).push_back(' ');
      ++fields;
    } else if (next_is_ufrag) {
      ufrag = field;
      next_is_ufrag = false;
    } else {
      next_is_ufrag = field == "ufrag";
    }
  }
  if (fields < 6) {
    return {};
  }
  return identity.append(ufrag);
}

// The identities of the candidates an SDP carries.
std::set<std::string> carried_candidates(std::string_view sdp) {
  std::set<std::string> carried;
  std::string_view session_ufrag;
  std::string_view section_ufrag;
  std::vector<std::string_view> section;  // candidate lines of the current media section
  auto end_section = [&] {
    for (auto line : section) {
      if (auto identity = candidate_identity(
              line, section_ufrag.empty() ? session_ufrag : section_ufrag);
          !identity.empty()) {
        carried.insert(std::move(identity));
      }
    }
    section.clear();
    section_ufrag = {};
  };
  bool in_media = false;
  std::size_t at = 0;
  while (at < sdp.size()) {
    auto end = std::min(sdp.find('\n', at), sdp.size());
    auto line = sdp.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (line.starts_with("m=")) {
      end_section();
      in_media = true;
    } else if (line.starts_with("a=ice-ufrag:")) {
      (in_media ? section_ufrag : session_ufrag) = line.substr(12);
    } else if (line.starts_with("a=candidate:")) {
      section.push_back(line);
    }
  }
  end_section();
  return carried;
}

bool carried(const Peer& peer, const proto::SignalRequest& trickle) {
  if (peer.carried.empty()) {
    return false;
  }
  auto init = nlohmann::json::parse(trickle.trickle().candidateinit(), nullptr, false);
  return init.is_object() && init.contains("candidate") && init["candidate"].is_string() &&
         peer.carried.contains(candidate_identity(init["candidate"].get<std::string>()));
}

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
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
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
  const bool offer = request.has_offer();
  if (auto local = peer.pc->local_description()) {
    sdp = local->sdp_text();
    auto* description = offer ? request.mutable_offer() : request.mutable_answer();
    description->set_sdp(sdp);
  }
  send_now(s, std::move(request));
  // Candidates an offer carries need no trickle of their own: those held, and those reported
  // after the offer was read but still on their way to this strand. An answer's candidates are
  // still trickled: answered without those trickles, the development server lost the second
  // voice of the two-person test's transcript every time.
  if (offer) {
    peer.carried = carried_candidates(sdp);
  }
  for (auto& trickle : peer.held_trickles) {
    if (!carried(peer, trickle)) {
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
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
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
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  const bool first = !peer.candidates_seen;
  peer.candidates_seen = true;
  if (!peer.held_description) {
    if (!carried(peer, request)) {
      send_request(s, std::move(request));
    }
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
