// The negotiation of RtcSession's two connections, trickle, and the bridge
// observers that post their events to the session's strand.
#include "brenthal/src/peer/data_channel.h"
#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/runtime/log_routing.h"
#include "brenthal/src/sdp/jsep.h"
#include "brenthal/src/track/media_stream_track.h"
#include "platform/livekit/bridge_tracks.h"
#include "platform/livekit/log.h"
#include "platform/livekit/rtc_packets.h"
#include "platform/livekit/rtc_session_state.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace livekit::rtc_detail {

namespace asio = boost::asio;

// Gives null when the factory can't be built, so a caller has to check the result before using it.
std::shared_ptr<brenthal::PeerConnectionFactory> shared_factory() {
  // One factory for the life of the process, made by the first call that needs it: building
  // one starts the voice engine, audio processing and echo canceller, which every later call
  // reuses. Never freed: libwebrtc's threads may still be running when the process exits.
  static std::mutex mutex;
  static auto* const held = new std::shared_ptr<brenthal::PeerConnectionFactory>();
  // Held to the end of the function, build included: a second caller arriving during the first
  // build waits, then finds the stored factory instead of starting another voice engine.
  std::lock_guard lock(mutex);
  if (*held) {
    return *held;
  }
  // libwebrtc's own log goes to the application log (target "webrtc") rather than standard
  // error, from the first factory on. The sink is never freed: libwebrtc may log until exit.
  [[maybe_unused]] static brenthal::LogSink* const webrtc_log =
      brenthal::route_webrtc_log().release();
  // The room client always asks for the WARP handshake trial and never for zero playout delay.
  // Loopback candidates only when asked for: by the test session and by the development
  // server for the program it starts, whose media server is on this machine.
  const char* loopback = std::getenv("ORVIX_LOOPBACK_CANDIDATES");
  auto factory = brenthal::create_peer_connection_factory(
      {.zero_playout_delay = false,
       .warp = true,
       .loopback_candidates = loopback != nullptr && std::string_view(loopback) == "1"});
  // A factory that failed to build is not stored in `held`, so the next call tries again. The log
  // sink above is a function static and is routed only once, however many tries it takes.
  if (!factory || !factory->valid()) {
    return nullptr;
  }
  *held = factory;
  return factory;
}

// Declared ahead because the observers below name these in the closures they post; each is defined
// further down and expects to run on the strand.
void local_candidate(RtcSession& session, proto::SignalTarget target, std::string mid, int index,
                     std::string text);
void remote_track_arrived(RtcSession& session,
                          std::shared_ptr<brenthal::RtpTransceiver> transceiver);
void adopt_remote_channel(RtcSession& session, std::shared_ptr<brenthal::DataChannel> channel);
void channel_message(RtcSession& session, std::vector<uint8_t> bytes, bool reliable);

// Holds the session weakly, so a connection that keeps its observer does not keep the session
// alive through it. The callbacks touch no session state themselves: each one captures what it
// needs and leaves the work to a closure on the strand, where that state may be read and changed
// without a lock.
class PeerObserver final : public brenthal::PeerConnectionObserver {
 public:
  PeerObserver(std::weak_ptr<RtcSession> session, Strand strand, proto::SignalTarget target)
      : session_(std::move(session)), strand_(std::move(strand)), target_(target) {}

  void on_ice_candidate(std::shared_ptr<brenthal::IceCandidate> candidate) override {
    // The candidate's fields are copied out here, so the closure carries plain values and does not
    // need the candidate object to outlive this callback.
    on_strand(session_, strand_,
              [target = target_, mid = candidate->sdp_mid(), index = candidate->sdp_mline_index(),
               text = candidate->candidate_text()](RtcSession& s) mutable {
                local_candidate(s, target, std::move(mid), index, std::move(text));
              });
  }

  // Unlike on_track, this does not look at the target: a channel opened by the server is adopted
  // from either connection, and adopt_remote_channel sorts them by label.
  void on_data_channel(std::shared_ptr<brenthal::DataChannel> channel) override {
    on_strand(session_, strand_, [channel](RtcSession& s) { adopt_remote_channel(s, channel); });
  }

  void on_track(std::shared_ptr<brenthal::RtpTransceiver> transceiver) override {
    // Remote media is taken from the subscriber connection alone; a track event on the publisher
    // connection is ignored.
    if (target_ != proto::SUBSCRIBER) {
      return;
    }
    on_strand(session_, strand_,
              [transceiver](RtcSession& s) { remote_track_arrived(s, transceiver); });
  }

  // Only the subscriber's state is remembered, but a failure of either connection is reported.
  // After closing, a late Failed is neither logged nor passed on.
  void on_connection_change(brenthal::PeerConnectionState state) override {
    on_strand(session_, strand_, [state, target = target_](RtcSession& s) {
      auto& st = RtcSessionAccess::state(s);
      if (target == proto::SUBSCRIBER) {
        st.subscriber_state = state;
      }
      if (state == brenthal::PeerConnectionState::Failed && !st.closed && st.callbacks.failed) {
        log()->warn("{} connection failed",
                   target == proto::SUBSCRIBER ? "subscriber" : "publisher");
        st.callbacks.failed();
      }
    });
  }

 private:
  const std::weak_ptr<RtcSession> session_;
  const Strand strand_;
  const proto::SignalTarget target_;
};

class ChannelObserver final : public brenthal::DataChannelObserver {
 public:
  ChannelObserver(std::weak_ptr<RtcSession> session, Strand strand, bool reliable)
      : session_(std::move(session)), strand_(std::move(strand)), reliable_(reliable) {}

  // The new state is not passed along. The notification only wakes whoever waits on channel_open,
  // who must then look at the channels to learn what changed.
  void on_state_change(brenthal::DataState) override {
    on_strand(session_, strand_,
              [](RtcSession& s) { RtcSessionAccess::state(s).channel_open.notify(); });
  }

  void on_message(std::span<const uint8_t> data, bool binary) override {
    // Checked before the bytes are copied, so an oversized message costs no allocation and no work
    // on the strand. Text messages are dropped whatever their size, as packets are binary.
    if (!binary || data.size() > kMaxIncomingPacketBytes) {
      log()->warn("data channel: message dropped ({} bytes, binary {})", data.size(), binary);
      return;
    }
    // `data` is only a view of the caller's buffer, and the closure runs later, so the bytes must
    // be copied before this callback returns.
    on_strand(session_, strand_,
              [bytes = std::vector<uint8_t>(data.begin(), data.end()), reliable = reliable_](
                  RtcSession& s) mutable { channel_message(s, std::move(bytes), reliable); });
  }

 private:
  const std::weak_ptr<RtcSession> session_;
  const Strand strand_;
  const bool reliable_;
};

// Wraps the candidate as the JSON that a trickle request carries, for example
// {"candidate":"candidate:...","sdpMLineIndex":0,"sdpMid":"0"}. The key "candidate" is also read
// back by carried() in rtc_first_candidates.cpp to tell whether an offer already held this
// candidate, so the two must agree.
void local_candidate(RtcSession& session, proto::SignalTarget target, std::string mid, int index,
                     std::string text) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  nlohmann::json init = {{"candidate", text}, {"sdpMid", mid}, {"sdpMLineIndex", index}};
  proto::SignalRequest request;
  request.mutable_trickle()->set_candidateinit(init.dump());
  request.mutable_trickle()->set_target(target);
  // Goes through send_trickle rather than straight to the callback: while the first description is
  // held back, its candidates have to wait behind it, and those an offer carried are left out.
  send_trickle(session, target == proto::SUBSCRIBER ? s.subscriber : s.publisher,
               std::move(request));
}

// Finds the server's sid for the track, trying the m-line map first, then the stream ids, then the
// track's own id. A transceiver without a receiver or track is ignored, as is one that arrives
// after closing.
void remote_track_arrived(RtcSession& session,
                          std::shared_ptr<brenthal::RtpTransceiver> transceiver) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  auto receiver = transceiver->receiver();
  auto track = receiver ? receiver->track() : nullptr;
  if (s.closed || !track) {
    return;
  }
  // The server names the track of each m-line; older servers only in the
  // stream id "<participant sid>|<track sid>" or the SDP track id.
  std::string sid;
  if (auto it = s.mid_to_track.find(transceiver->mid()); it != s.mid_to_track.end()) {
    sid = it->second;
  } else {
    // The part after the first bar is the track sid: "PA_1|TR_2" has its bar at 4 and gives
    // "TR_2". With several such streams the last one wins. An id without a bar, or with nothing
    // after it, leaves the track id below as the fallback.
    for (const auto& stream : receiver->streams()) {
      std::string id = stream->id();
      if (auto bar = id.find('|'); bar != std::string::npos) {
        sid = id.substr(bar + 1);
      }
    }
    if (sid.empty()) {
      sid = track->id();
    }
  }
  s.callbacks.remote_track(sid, std::make_shared<RemoteBridgeTrack>(track, sid));
}

// Every label but "_lossy" counts as reliable. The flag is fixed here, when the observer is made,
// and travels with each message into the DataReceived event. The observer holds the session
// weakly, as PeerObserver does.
void watch_channel(RtcSession& session, const std::shared_ptr<brenthal::DataChannel>& channel) {
  auto& s = RtcSessionAccess::state(session);
  bool reliable = channel->label() != "_lossy";
  channel->register_observer(std::make_unique<brenthal::DataChannelObserverWrapper>(
      std::make_shared<ChannelObserver>(session.weak_from_this(), s.strand, reliable)));
}

void adopt_remote_channel(RtcSession& session, std::shared_ptr<brenthal::DataChannel> channel) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  std::string label = channel->label();
  if (label != "_reliable" && label != "_lossy") {
    return;  // newer servers add channels of their own
  }
  // Must come before the push_back, which moves the channel away and leaves `channel` null. The
  // list then keeps a reference to the channel, beyond the one the posted closure held.
  watch_channel(session, channel);
  s.remote_channels.push_back(std::move(channel));
}

// Last step for an incoming message: the bytes are decoded and, if they make an event, emitted. A
// packet that yields none is dropped here without a log line, and nothing is emitted once the
// session has closed.
void channel_message(RtcSession& session, std::vector<uint8_t> bytes, bool reliable) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  if (auto received = data_received_from_packet(bytes, reliable, s.callbacks.identity_of_sid)) {
    s.callbacks.emit(std::move(*received));
  }
}

// Hands one of the server's candidates to the connection, which must have its remote description
// by then; flush_candidates does this for the ones that came too early. An unusable candidate is
// dropped with a warning and leaves the negotiation as it was.
void add_candidate(Peer& peer, const proto::TrickleRequest& trickle) {
  if (trickle.candidateinit().size() > kMaxCandidateJsonBytes) {
    log()->warn("trickle: candidate too long; dropped");
    return;
  }
  // The last argument turns parse exceptions off. Broken JSON then gives a discarded value, for
  // which is_object() is false, so the next check catches it along with a missing or non-string
  // candidate.
  auto init = nlohmann::json::parse(trickle.candidateinit(), nullptr, false);
  if (!init.is_object() || !init.contains("candidate") || !init["candidate"].is_string()) {
    log()->warn("trickle: unreadable candidate; dropped");
    return;
  }
  std::string text = init["candidate"].get<std::string>();
  if (text.empty()) {
    return;  // end of candidates
  }
  // Accepts the text with or without its prefix: "1 1 udp ..." becomes "candidate:1 1 udp ...",
  // while text that already has it is left alone.
  if (!text.starts_with("candidate:")) {
    text = "candidate:" + text;
  }
  // A missing or null sdpMid becomes "", and a missing or non-integer sdpMLineIndex becomes 0, so
  // a candidate that gives only one of the two is still tried.
  std::string mid = init.contains("sdpMid") && init["sdpMid"].is_string()
                        ? init["sdpMid"].get<std::string>()
                        : "";
  int index = init.contains("sdpMLineIndex") && init["sdpMLineIndex"].is_number_integer()
                  ? init["sdpMLineIndex"].get<int>()
                  : 0;
  auto candidate = brenthal::create_ice_candidate(mid, index, text);
  if (!candidate) {
    log()->warn("trickle: candidate refused by the bridge");
    return;
  }
  // The completion touches neither the peer nor the session, so it needs no hop to the strand. A
  // candidate that can't be added is only logged.
  peer.pc->add_ice_candidate(*candidate, {}, [](brenthal::PeerContext, brenthal::RtcError error) {
    if (!error.ok()) {
      log()->debug("trickle: candidate not added: {}", error.message);
    }
  });
}

// To be called once a remote description has been applied, since candidates can't be added before
// that. Replays the queued ones in the order they arrived, then empties the queue so that a later
// description does not add them twice. With nothing queued it just sets the flag.
void flush_candidates(Peer& peer) {
  peer.has_remote = true;
  for (const auto& trickle : peer.queued) {
    add_candidate(peer, trickle);
  }
  peer.queued.clear();
}

namespace {

// Sets `description` as `peer`'s local one, unless the session has closed; `done` runs on
// the strand with the outcome and the description's SDP, if the session is still there.
template <typename Done>
void set_local(RtcSession& session, Peer& peer,
               const std::shared_ptr<brenthal::SessionDescription>& description, Done done) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  // `done` does not run in this case, so `negotiating` or `answering` stays set. That holds
  // nothing up, because negotiate_publisher and answer_next_offer both return first when the
  // session is closed.
  if (s.closed) {
    return;
  }
  // The connection gets a clone of its own. The SDP text is captured alongside, so `done` can send
  // it without going back to the description object.
  peer.pc->set_local_description(
      description->clone(), {},
      [weak = session.weak_from_this(), strand = s.strand, sdp = description->sdp_text(),
       done = std::move(done)](brenthal::PeerContext, brenthal::RtcError error) {
        on_strand(weak, strand,
                  [error, sdp, done](RtcSession& session) { done(session, error, sdp); });
      });
}

}  // namespace

// Second step of an offer: set it locally, then send it. On success `negotiating` stays set,
// because the server's answer is still to come; only a refusal ends the negotiation here.
void publisher_offer_created(RtcSession& session,
                             std::shared_ptr<brenthal::SessionDescription> offer) {
  auto& s = RtcSessionAccess::state(session);
  set_local(session, s.publisher, offer,
            [](RtcSession& session, const brenthal::RtcError& error, const std::string& sdp) {
              if (!error.ok()) {
                log()->warn("publisher: local offer refused: {}", error.message);
                end_publisher_negotiation(session);
                return;
              }
              proto::SignalRequest request;
              request.mutable_offer()->set_type("offer");
              // This text is the offer as it was created. If send_description holds the offer
              // back, release() replaces the text with the connection's local description at that
              // time, including the candidates gathered so far.
              request.mutable_offer()->set_sdp(sdp);
              send_description(session, RtcSessionAccess::state(session).publisher,
                               std::move(request));
            });
}

// Starts an offer, or notes that another is needed when one is already under way. Requests made
// meanwhile merge into one flag: three calls during an open negotiation lead to a single further
// offer, which covers all their changes.
void negotiate_publisher(RtcSession& session) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  s.publisher_started = true;
  if (s.negotiating) {
    s.renegotiate = true;
    return;
  }
  s.negotiating = true;
  brenthal::OfferAnswerOptions options;
  // Taken and cleared only when an offer really starts. A restart asked for during an open
  // negotiation therefore stays pending until the follow-up offer picks it up.
  options.ice_restart = s.ice_restart;
  s.ice_restart = false;
  auto weak = session.weak_from_this();
  s.publisher.pc->create_offer(
      options, {},
      brenthal::CreateSdpCompletion{
          [weak, strand = s.strand](brenthal::PeerContext,
                                    std::unique_ptr<brenthal::SessionDescription> offer) {
            // Turned into a shared pointer because the closure captures it by copy, which a
            // unique_ptr does not allow.
            std::shared_ptr<brenthal::SessionDescription> shared(std::move(offer));
            on_strand(weak, strand,
                      [shared](RtcSession& session) { publisher_offer_created(session, shared); });
          },
          [weak, strand = s.strand](brenthal::PeerContext, brenthal::RtcError error) {
            on_strand(weak, strand, [error](RtcSession& session) {
              log()->warn("publisher: no offer: {}", error.message);
              end_publisher_negotiation(session);
            });
          }});
}

void end_publisher_negotiation(RtcSession& session) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  // Cleared before negotiate_publisher is called, which would otherwise only set `renegotiate`
  // again and send nothing. `renegotiate` is cleared too, or each finished negotiation would start
  // another without end.
  s.negotiating = false;
  if (s.renegotiate) {
    s.renegotiate = false;
    negotiate_publisher(session);
  }
}

// Last step of answering an offer. Whether the answer was accepted or refused, `answering` is
// cleared and the next queued offer is taken, so one refusal does not block the offers behind it.
void subscriber_answer_created(RtcSession& session,
                               std::shared_ptr<brenthal::SessionDescription> answer) {
  auto& s = RtcSessionAccess::state(session);
  set_local(session, s.subscriber, answer,
            [](RtcSession& session, const brenthal::RtcError& error, const std::string& sdp) {
              auto& s = RtcSessionAccess::state(session);
              if (error.ok()) {
                proto::SignalRequest request;
                request.mutable_answer()->set_type("answer");
                request.mutable_answer()->set_sdp(sdp);
                send_description(session, s.subscriber, std::move(request));
              } else {
                log()->warn("subscriber: local answer refused: {}", error.message);
              }
              // Has to precede the call below, which returns at once while `answering` is set.
              s.answering = false;
              answer_next_offer(session);
            });
}

// Runs when the connection has accepted or refused the server's offer. A refused offer gets no
// answer, and the next one is tried; an accepted one goes on to create_answer and
// subscriber_answer_created.
void subscriber_offer_set(RtcSession& session, brenthal::RtcError error) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  if (!error.ok()) {
    log()->warn("subscriber: server offer refused: {}", error.message);
    s.answering = false;
    answer_next_offer(session);
    return;
  }
  // The offer is now in place as the remote description, so the candidates that arrived ahead of
  // it can be added.
  flush_candidates(s.subscriber);
  auto weak = session.weak_from_this();
  s.subscriber.pc->create_answer(
      {}, {},
      brenthal::CreateSdpCompletion{
          [weak, strand = s.strand](brenthal::PeerContext,
                                    std::unique_ptr<brenthal::SessionDescription> answer) {
            std::shared_ptr<brenthal::SessionDescription> shared(std::move(answer));
            on_strand(weak, strand, [shared](RtcSession& session) {
              subscriber_answer_created(session, shared);
            });
          },
          [weak, strand = s.strand](brenthal::PeerContext, brenthal::RtcError error) {
            on_strand(weak, strand, [error](RtcSession& session) {
              log()->warn("subscriber: no answer: {}", error.message);
              RtcSessionAccess::state(session).answering = false;
              answer_next_offer(session);
            });
          }});
}

// Answers the server's offers one at a time, in the order they were queued. With A and B waiting,
// A is taken and `answering` set; calls made meanwhile return at once, and B is taken when A's
// answer has been set or one of its steps has failed. It may be called at any time on the strand,
// and does nothing if there is nothing to do.
void answer_next_offer(RtcSession& session) {
  ORVIX_DCHECK_RUN_ON(RtcSessionAccess::state(session).strand);
  auto& s = RtcSessionAccess::state(session);
  if (s.closed || s.answering || s.offers.empty()) {
    return;
  }
  proto::SessionDescription offer = std::move(s.offers.front());
  s.offers.pop_front();
  s.last_offer = offer;
  auto description = brenthal::create_session_description(brenthal::SdpType::Offer, offer.sdp());
  if (!description) {
    log()->warn("subscriber: unreadable server offer");
    // `answering` is still false here, so this goes straight on to the next offer. Each call
    // removes one offer from the queue, so the recursion ends when the queue is empty.
    answer_next_offer(session);
    return;
  }
  // Set before the asynchronous call, so an offer that arrives while this one is being applied
  // waits in the queue. Every path that ends the exchange on an open session must clear it again.
  s.answering = true;
  s.subscriber.pc->set_remote_description(std::move(*description), {},
                                          [weak = session.weak_from_this(), strand = s.strand](
                                              brenthal::PeerContext, brenthal::RtcError error) {
                                            on_strand(weak, strand, [error](RtcSession& session) {
                                              subscriber_offer_set(session, error);
                                            });
                                          });
}

brenthal::RtcConfiguration configuration(const proto::JoinResponse& join,
                                         const RoomOptions& options) {
  return configuration(join.ice_servers(), join.client_configuration(), options);
}

// Combines the ICE servers the server sent with those from the caller's options, the server's
// first. Neither list replaces the other, and both may be empty.
brenthal::RtcConfiguration configuration(
    const google::protobuf::RepeatedPtrField<proto::ICEServer>& servers,
    const proto::ClientConfiguration& client, const RoomOptions& options) {
  brenthal::RtcConfiguration config;
  for (const auto& server : servers) {
    config.ice_servers.push_back(
        {{server.urls().begin(), server.urls().end()}, server.username(), server.credential()});
  }
  for (const auto& server : options.ice_servers) {
    config.ice_servers.push_back({server.urls, server.username, server.credential});
  }
  config.continual_gathering_policy = 1;
  // Candidates gathered as soon as the connection is made, while the signal connection opens:
  // the first offer or answer, which waits for its connection's first candidates
  // (rtc_first_candidates.cpp), has them at once instead of about a millisecond after its local
  // description is set. New ICE servers from the server gather them anew.
  config.ice_candidate_pool_size = 1;
  // Only an explicit ENABLED changes the transport type; any other value leaves the
  // configuration's default.
  if (client.force_relay() == proto::ENABLED) {
    config.ice_transport_type = 1;
  }
  return config;
}

std::shared_ptr<brenthal::PeerConnectionObserver> make_peer_observer(
    std::weak_ptr<RtcSession> session, Strand strand, proto::SignalTarget target) {
  return std::make_shared<PeerObserver>(std::move(session), std::move(strand), target);
}

}  // namespace livekit::rtc_detail
