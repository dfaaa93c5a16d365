#include "platform/livekit/rtc_session.h"

#include "brenthal/src/audio_track.h"
#include "brenthal/src/callbacks.h"
#include "brenthal/src/data_channel.h"
#include "brenthal/src/jsep.h"
#include "brenthal/src/peer_connection.h"
#include "brenthal/src/peer_connection_factory.h"
#include "brenthal/src/rtp_sender.h"
#include "brenthal/src/rtp_transceiver.h"
#include "platform/livekit/async_queue.h"
#include "platform/livekit/bridge_tracks.h"
#include "platform/livekit/log.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>

namespace livekit {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

constexpr std::size_t kMaxCandidateJsonBytes = 4096;
constexpr std::size_t kMaxIncomingPacketBytes = 64 * 1024;
constexpr std::size_t kMaxEncodedPacketBytes = 16 * 1024;
constexpr std::size_t kMaxStatsJsonBytes = 8 * 1024 * 1024;

// One factory for the process: it owns libwebrtc's threads and the audio device.
std::shared_ptr<brenthal::PeerConnectionFactory> shared_factory() {
  static std::mutex mutex;
  static std::weak_ptr<brenthal::PeerConnectionFactory> held;
  std::lock_guard lock(mutex);
  if (auto factory = held.lock()) {
    return factory;
  }
  auto factory = brenthal::create_peer_connection_factory({});
  if (!factory || !factory->valid()) {
    return nullptr;
  }
  held = factory;
  return factory;
}

struct Peer {
  std::shared_ptr<brenthal::PeerConnection> pc;
  bool has_remote = false;
  std::vector<proto::TrickleRequest> queued;
  proto::SignalTarget target = proto::PUBLISHER;
};

}  // namespace

struct RtcSession::State {
  State(Strand strand_in, Callbacks callbacks_in)
      : strand(std::move(strand_in)), callbacks(std::move(callbacks_in)), channel_open(strand) {}

  Strand strand;
  Callbacks callbacks;
  std::shared_ptr<brenthal::PeerConnectionFactory> factory;
  Peer publisher;
  Peer subscriber;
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

namespace {

// Runs `work(session)` on the strand if the session still lives.
template <typename Work>
void on_strand(const std::weak_ptr<RtcSession>& weak, const Strand& strand, Work work) {
  asio::post(strand, [weak, work = std::move(work)]() mutable {
    if (auto session = weak.lock()) {
      work(*session);
    }
  });
}

}  // namespace

// The bridge calls these on libwebrtc's threads; they only copy and post.
class RtcSessionAccess {
 public:
  static RtcSession::State& state(RtcSession& s) { return *s.state_; }
};

namespace {

void local_candidate(RtcSession& session, proto::SignalTarget target, std::string mid, int index,
                     std::string text);
void remote_track_arrived(RtcSession& session,
                          std::shared_ptr<brenthal::RtpTransceiver> transceiver);
void adopt_remote_channel(RtcSession& session, std::shared_ptr<brenthal::DataChannel> channel);
void channel_message(RtcSession& session, std::vector<uint8_t> bytes, bool reliable);

class PeerObserver final : public brenthal::PeerConnectionObserver {
 public:
  PeerObserver(std::weak_ptr<RtcSession> session, Strand strand, proto::SignalTarget target)
      : session_(std::move(session)), strand_(std::move(strand)), target_(target) {}

  void on_ice_candidate(std::shared_ptr<brenthal::IceCandidate> candidate) override {
    on_strand(session_, strand_,
              [target = target_, mid = candidate->sdp_mid(), index = candidate->sdp_mline_index(),
               text = candidate->candidate_text()](RtcSession& s) mutable {
                local_candidate(s, target, std::move(mid), index, std::move(text));
              });
  }

  void on_data_channel(std::shared_ptr<brenthal::DataChannel> channel) override {
    on_strand(session_, strand_, [channel](RtcSession& s) { adopt_remote_channel(s, channel); });
  }

  void on_track(std::shared_ptr<brenthal::RtpTransceiver> transceiver) override {
    if (target_ != proto::SUBSCRIBER) {
      return;
    }
    on_strand(session_, strand_,
              [transceiver](RtcSession& s) { remote_track_arrived(s, transceiver); });
  }

  void on_connection_change(brenthal::PeerConnectionState state) override {
    on_strand(session_, strand_, [state, target = target_](RtcSession& s) {
      auto& st = RtcSessionAccess::state(s);
      if (target == proto::SUBSCRIBER) {
        st.subscriber_state = state;
      }
      if (state == brenthal::PeerConnectionState::Failed && !st.closed && st.callbacks.failed) {
        log().warn("{} connection failed",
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

  void on_state_change(brenthal::DataState) override {
    on_strand(session_, strand_,
              [](RtcSession& s) { RtcSessionAccess::state(s).channel_open.notify(); });
  }

  void on_message(std::span<const uint8_t> data, bool binary) override {
    if (!binary || data.size() > kMaxIncomingPacketBytes) {
      log().warn("data channel: message dropped ({} bytes, binary {})", data.size(), binary);
      return;
    }
    on_strand(session_, strand_,
              [bytes = std::vector<uint8_t>(data.begin(), data.end()), reliable = reliable_](
                  RtcSession& s) mutable { channel_message(s, std::move(bytes), reliable); });
  }

 private:
  const std::weak_ptr<RtcSession> session_;
  const Strand strand_;
  const bool reliable_;
};

void send_request(RtcSession::State& s, proto::SignalRequest request) {
  if (!s.closed) {
    s.callbacks.send(std::move(request));
  }
}

void local_candidate(RtcSession& session, proto::SignalTarget target, std::string mid, int index,
                     std::string text) {
  auto& s = RtcSessionAccess::state(session);
  nlohmann::json init = {{"candidate", text}, {"sdpMid", mid}, {"sdpMLineIndex", index}};
  proto::SignalRequest request;
  request.mutable_trickle()->set_candidateinit(init.dump());
  request.mutable_trickle()->set_target(target);
  send_request(s, std::move(request));
}

void remote_track_arrived(RtcSession& session,
                          std::shared_ptr<brenthal::RtpTransceiver> transceiver) {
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

void watch_channel(RtcSession& session, const std::shared_ptr<brenthal::DataChannel>& channel) {
  auto& s = RtcSessionAccess::state(session);
  bool reliable = channel->label() != "_lossy";
  channel->register_observer(std::make_unique<brenthal::DataChannelObserverWrapper>(
      std::make_shared<ChannelObserver>(session.weak_from_this(), s.strand, reliable)));
}

void adopt_remote_channel(RtcSession& session, std::shared_ptr<brenthal::DataChannel> channel) {
  auto& s = RtcSessionAccess::state(session);
  std::string label = channel->label();
  if (label != "_reliable" && label != "_lossy") {
    return;  // newer servers add channels of their own
  }
  watch_channel(session, channel);
  s.remote_channels.push_back(std::move(channel));
}

void channel_message(RtcSession& session, std::vector<uint8_t> bytes, bool reliable) {
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  if (auto received = data_received_from_packet(bytes, reliable)) {
    s.callbacks.emit(std::move(*received));
  }
}

void add_candidate(Peer& peer, const proto::TrickleRequest& trickle) {
  if (trickle.candidateinit().size() > kMaxCandidateJsonBytes) {
    log().warn("trickle: candidate too long; dropped");
    return;
  }
  auto init = nlohmann::json::parse(trickle.candidateinit(), nullptr, false);
  if (!init.is_object() || !init.contains("candidate") || !init["candidate"].is_string()) {
    log().warn("trickle: unreadable candidate; dropped");
    return;
  }
  std::string text = init["candidate"].get<std::string>();
  if (text.empty()) {
    return;  // end of candidates
  }
  if (!text.starts_with("candidate:")) {
    text = "candidate:" + text;
  }
  std::string mid = init.contains("sdpMid") && init["sdpMid"].is_string()
                        ? init["sdpMid"].get<std::string>()
                        : "";
  int index = init.contains("sdpMLineIndex") && init["sdpMLineIndex"].is_number_integer()
                  ? init["sdpMLineIndex"].get<int>()
                  : 0;
  auto candidate = brenthal::create_ice_candidate(mid, index, text);
  if (!candidate) {
    log().warn("trickle: candidate refused by the bridge");
    return;
  }
  peer.pc->add_ice_candidate(*candidate, {}, [](brenthal::PeerContext, brenthal::RtcError error) {
    if (!error.ok()) {
      log().debug("trickle: candidate not added: {}", error.message);
    }
  });
}

void flush_candidates(Peer& peer) {
  peer.has_remote = true;
  for (const auto& trickle : peer.queued) {
    add_candidate(peer, trickle);
  }
  peer.queued.clear();
}

void negotiate_publisher(RtcSession& session);

void publisher_offer_created(RtcSession& session,
                             std::shared_ptr<brenthal::SessionDescription> offer) {
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  std::string sdp = offer->sdp_text();
  s.publisher.pc->set_local_description(
      offer->clone(), {},
      [weak = session.weak_from_this(), strand = s.strand, sdp](brenthal::PeerContext,
                                                                brenthal::RtcError error) {
        on_strand(weak, strand, [error, sdp](RtcSession& session) {
          auto& s = RtcSessionAccess::state(session);
          if (!error.ok()) {
            log().warn("publisher: local offer refused: {}", error.message);
            s.negotiating = false;
            return;
          }
          proto::SignalRequest request;
          request.mutable_offer()->set_type("offer");
          request.mutable_offer()->set_sdp(sdp);
          send_request(s, std::move(request));
        });
      });
}

void negotiate_publisher(RtcSession& session) {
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
  options.ice_restart = s.ice_restart;
  s.ice_restart = false;
  auto weak = session.weak_from_this();
  s.publisher.pc->create_offer(
      options, {},
      brenthal::CreateSdpCompletion{
          [weak, strand = s.strand](brenthal::PeerContext,
                                    std::unique_ptr<brenthal::SessionDescription> offer) {
            std::shared_ptr<brenthal::SessionDescription> shared(std::move(offer));
            on_strand(weak, strand,
                      [shared](RtcSession& session) { publisher_offer_created(session, shared); });
          },
          [weak, strand = s.strand](brenthal::PeerContext, brenthal::RtcError error) {
            on_strand(weak, strand, [error](RtcSession& session) {
              log().warn("publisher: no offer: {}", error.message);
              RtcSessionAccess::state(session).negotiating = false;
            });
          }});
}

void answer_next_offer(RtcSession& session);

void subscriber_answer_created(RtcSession& session,
                               std::shared_ptr<brenthal::SessionDescription> answer) {
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  std::string sdp = answer->sdp_text();
  s.subscriber.pc->set_local_description(
      answer->clone(), {},
      [weak = session.weak_from_this(), strand = s.strand, sdp](brenthal::PeerContext,
                                                                brenthal::RtcError error) {
        on_strand(weak, strand, [error, sdp](RtcSession& session) {
          auto& s = RtcSessionAccess::state(session);
          if (error.ok()) {
            proto::SignalRequest request;
            request.mutable_answer()->set_type("answer");
            request.mutable_answer()->set_sdp(sdp);
            s.last_answer = request.answer();
            send_request(s, std::move(request));
          } else {
            log().warn("subscriber: local answer refused: {}", error.message);
          }
          s.answering = false;
          answer_next_offer(session);
        });
      });
}

void subscriber_offer_set(RtcSession& session, brenthal::RtcError error) {
  auto& s = RtcSessionAccess::state(session);
  if (s.closed) {
    return;
  }
  if (!error.ok()) {
    log().warn("subscriber: server offer refused: {}", error.message);
    s.answering = false;
    answer_next_offer(session);
    return;
  }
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
              log().warn("subscriber: no answer: {}", error.message);
              RtcSessionAccess::state(session).answering = false;
              answer_next_offer(session);
            });
          }});
}

void answer_next_offer(RtcSession& session) {
  auto& s = RtcSessionAccess::state(session);
  if (s.closed || s.answering || s.offers.empty()) {
    return;
  }
  proto::SessionDescription offer = std::move(s.offers.front());
  s.offers.pop_front();
  s.last_offer = offer;
  auto description = brenthal::create_session_description(brenthal::SdpType::Offer, offer.sdp());
  if (!description) {
    log().warn("subscriber: unreadable server offer");
    answer_next_offer(session);
    return;
  }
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
  brenthal::RtcConfiguration config;
  for (const auto& server : join.ice_servers()) {
    config.ice_servers.push_back(
        {{server.urls().begin(), server.urls().end()}, server.username(), server.credential()});
  }
  for (const auto& server : options.ice_servers) {
    config.ice_servers.push_back({server.urls, server.username, server.credential});
  }
  config.continual_gathering_policy = 1;
  if (join.client_configuration().force_relay() == proto::ENABLED) {
    config.ice_transport_type = 1;
  }
  return config;
}

}  // namespace

RtcSession::RtcSession(Strand strand, Callbacks callbacks)
    : state_(std::make_unique<State>(std::move(strand), std::move(callbacks))) {}

RtcSession::~RtcSession() { close(); }

Result<std::shared_ptr<RtcSession>> RtcSession::create(Strand strand,
                                                       const proto::JoinResponse& join,
                                                       const RoomOptions& options,
                                                       Callbacks callbacks) {
  std::shared_ptr<RtcSession> session(new RtcSession(strand, std::move(callbacks)));
  State& s = *session->state_;
  s.factory = shared_factory();
  if (!s.factory) {
    return make_error(ErrorKind::Internal, "couldn't start the media engine");
  }
  auto config = configuration(join, options);
  for (auto [peer, target] :
       {std::pair{&s.publisher, proto::PUBLISHER}, std::pair{&s.subscriber, proto::SUBSCRIBER}}) {
    peer->target = target;
    auto pc = s.factory->create_peer_connection(
        std::make_unique<brenthal::PeerConnectionObserverWrapper>(
            std::make_shared<PeerObserver>(session->weak_from_this(), strand, target)),
        config);
    if (!pc) {
      return make_error(ErrorKind::Internal, "couldn't make a peer connection");
    }
    peer->pc = *pc;
  }
  brenthal::DataChannelInit reliable;
  brenthal::DataChannelInit lossy;
  lossy.ordered = false;
  lossy.has_max_retransmits = true;
  lossy.max_retransmits = 0;
  auto reliable_channel = s.publisher.pc->create_data_channel("_reliable", reliable);
  auto lossy_channel = s.publisher.pc->create_data_channel("_lossy", lossy);
  if (!reliable_channel || !lossy_channel) {
    return make_error(ErrorKind::Internal, "couldn't make the data channels");
  }
  s.reliable = *reliable_channel;
  s.lossy = *lossy_channel;
  watch_channel(*session, s.reliable);
  watch_channel(*session, s.lossy);
  if (!join.subscriber_primary() || join.fast_publish()) {
    asio::post(strand, [weak = session->weak_from_this()] {
      if (auto live = weak.lock()) {
        negotiate_publisher(*live);
      }
    });
  }
  return session;
}

void RtcSession::on_offer(const proto::SessionDescription& offer) {
  constexpr std::size_t kMaxTracks = 512;
  for (const auto& [mid, sid] : offer.mid_to_track_id()) {
    if (state_->mid_to_track.size() < kMaxTracks || state_->mid_to_track.contains(mid)) {
      state_->mid_to_track[mid] = sid;
    }
  }
  state_->offers.push_back(offer);
  answer_next_offer(*this);
}

void RtcSession::on_answer(const proto::SessionDescription& answer) {
  State& s = *state_;
  auto description = brenthal::create_session_description(brenthal::SdpType::Answer, answer.sdp());
  if (!description) {
    log().warn("publisher: unreadable server answer");
    s.negotiating = false;
    return;
  }
  s.publisher.pc->set_remote_description(std::move(*description), {},
                                         [weak = weak_from_this(), strand = s.strand](
                                             brenthal::PeerContext, brenthal::RtcError error) {
                                           on_strand(weak, strand, [error](RtcSession& session) {
                                             auto& s = RtcSessionAccess::state(session);
                                             if (!error.ok()) {
                                               log().warn("publisher: server answer refused: {}",
                                                          error.message);
                                             } else {
                                               flush_candidates(s.publisher);
                                             }
                                             s.negotiating = false;
                                             if (s.renegotiate) {
                                               s.renegotiate = false;
                                               negotiate_publisher(session);
                                             }
                                           });
                                         });
}

void RtcSession::on_trickle(const proto::TrickleRequest& trickle) {
  Peer& peer = trickle.target() == proto::SUBSCRIBER ? state_->subscriber : state_->publisher;
  if (state_->closed) {
    return;
  }
  if (!peer.has_remote) {
    if (peer.queued.size() < 256) {
      peer.queued.push_back(trickle);
    }
    return;
  }
  add_candidate(peer, trickle);
}

void RtcSession::restart_ice() {
  if (!state_->publisher_started) {
    return;
  }
  state_->ice_restart = true;
  negotiate_publisher(*this);
}

void RtcSession::fill_sync_state(proto::SyncState& sync) const {
  const State& s = *state_;
  if (s.last_answer) {
    *sync.mutable_answer() = *s.last_answer;
  }
  if (s.last_offer) {
    *sync.mutable_offer() = *s.last_offer;
  }
  auto add = [&](const std::shared_ptr<brenthal::DataChannel>& channel,
                 proto::SignalTarget target) {
    if (channel && channel->id() >= 0) {
      auto* info = sync.add_data_channels();
      info->set_label(channel->label());
      info->set_id(static_cast<uint32_t>(channel->id()));
      info->set_target(target);
    }
  };
  add(s.reliable, proto::PUBLISHER);
  add(s.lossy, proto::PUBLISHER);
  for (const auto& channel : s.remote_channels) {
    add(channel, proto::SUBSCRIBER);
  }
}

asio::awaitable<Result<void>> RtcSession::publish_data(std::vector<uint8_t> payload,
                                                       const DataPacketOptions& options,
                                                       std::chrono::milliseconds open_timeout) {
  auto self = shared_from_this();
  State& s = *state_;
  if (payload.size() > kMaxDataPacketBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "data packet too large");
  }
  std::string packet = encode_user_packet(payload, options);
  if (packet.size() > kMaxEncodedPacketBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "data packet too large");
  }
  if (!s.publisher_started) {
    negotiate_publisher(*this);
  }
  auto channel = options.reliable ? s.reliable : s.lossy;
  auto deadline = std::chrono::steady_clock::now() + open_timeout;
  asio::steady_timer timer(s.strand, open_timeout);
  timer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    if (auto live = weak.lock(); live && !ec) {
      RtcSessionAccess::state(*live).channel_open.notify();
    }
  });
  while (!s.closed && channel->state() != brenthal::DataState::Open) {
    if (std::chrono::steady_clock::now() >= deadline) {
      co_return make_error(ErrorKind::Timeout, "the data channel did not open in time");
    }
    co_await s.channel_open.wait();
  }
  timer.cancel();
  if (s.closed) {
    co_return make_error(ErrorKind::Closed, "the room is closed");
  }
  brenthal::DataBuffer buffer{{reinterpret_cast<const uint8_t*>(packet.data()), packet.size()},
                              true};
  if (!channel->send(buffer)) {
    co_return make_error(ErrorKind::Unreachable, "the data channel did not take the packet");
  }
  co_return Result<void>{};
}

asio::awaitable<Result<RoomStats>> RtcSession::stats() {
  auto self = shared_from_this();
  State& s = *state_;
  auto replies = std::make_shared<AsyncQueue<std::pair<int, std::string>>>(s.strand, 2);
  int index = 0;
  for (Peer* peer : {&s.publisher, &s.subscriber}) {
    peer->pc->get_stats({}, [replies, index](brenthal::PeerContext, std::string json) {
      replies->push({index, std::move(json)});
    });
    ++index;
  }
  RoomStats stats;
  for (int i = 0; i < 2; ++i) {
    auto reply = co_await replies->next();
    if (!reply) {
      co_return make_error(ErrorKind::Closed, "the room is closed");
    }
    (reply->first == 0 ? stats.publisher : stats.subscriber) = transport_reports(reply->second);
  }
  co_return stats;
}

Result<std::shared_ptr<LocalTrack>> RtcSession::create_audio_track(const std::string& name) {
  auto factory = shared_factory();
  if (!factory) {
    return make_error(ErrorKind::Internal, "couldn't start the media engine");
  }
  auto track = factory->create_device_audio_track(name);
  if (!track) {
    return make_error(ErrorKind::Internal, "couldn't make the microphone track");
  }
  return std::make_shared<BridgeLocalTrack>(std::move(track), name);
}

Result<std::string> RtcSession::track_cid(const LocalTrack& track) {
  const auto* bridge = dynamic_cast<const BridgeLocalTrack*>(&track);
  if (!bridge) {
    return make_error(ErrorKind::InvalidArgument, "the track was not made by this room client");
  }
  return bridge->id();
}

Result<void> RtcSession::add_local_track(const std::shared_ptr<LocalTrack>& track) {
  auto* bridge = dynamic_cast<BridgeLocalTrack*>(track.get());
  if (!bridge || state_->closed) {
    return make_error(ErrorKind::InvalidArgument, "the track was not made by this room client");
  }
  brenthal::RtpTransceiverInitRecord init;
  init.direction = static_cast<int32_t>(brenthal::TransceiverDirection::SendOnly);
  init.stream_ids = {bridge->id()};
  auto transceiver = state_->publisher.pc->add_transceiver(bridge->bridge(), init);
  if (!transceiver) {
    return make_error(ErrorKind::Internal, "the media connection refused the track");
  }
  state_->senders[bridge->id()] = (*transceiver)->sender();
  negotiate_publisher(*this);
  return {};
}

void RtcSession::remove_local_track(const std::string& cid) {
  auto it = state_->senders.find(cid);
  if (it == state_->senders.end() || state_->closed) {
    return;
  }
  if (auto removed = state_->publisher.pc->remove_track(it->second); !removed) {
    log().warn("publisher: track not removed");
  }
  state_->senders.erase(it);
  negotiate_publisher(*this);
}

bool RtcSession::connected() const {
  return state_->subscriber_state == brenthal::PeerConnectionState::Connected;
}

void RtcSession::close() {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  s.closed = true;
  s.channel_open.notify();
  for (auto* channel : {&s.reliable, &s.lossy}) {
    if (*channel) {
      (*channel)->close();
    }
  }
  for (auto& channel : s.remote_channels) {
    channel->close();
  }
  for (Peer* peer : {&s.publisher, &s.subscriber}) {
    if (peer->pc) {
      peer->pc->close();
    }
  }
}

std::optional<DataReceived> data_received_from_packet(std::span<const uint8_t> bytes,
                                                      bool reliable) {
  proto::DataPacket packet;
  if (bytes.size() > kMaxIncomingPacketBytes ||
      !packet.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    log().warn("data channel: unreadable packet of {} bytes dropped", bytes.size());
    return std::nullopt;
  }
  if (!packet.has_user()) {
    return std::nullopt;
  }
  const auto& user = packet.user();
  DataReceived received;
  received.payload.assign(user.payload().begin(), user.payload().end());
  if (user.has_topic()) {
    received.topic = user.topic();
  }
  const std::string& sender = !packet.participant_identity().empty() ? packet.participant_identity()
                                                                     : user.participant_identity();
  if (!sender.empty()) {
    received.sender = sender;
  }
  received.reliable = reliable;
  return received;
}

std::string encode_user_packet(const std::vector<uint8_t>& payload,
                               const DataPacketOptions& options) {
  proto::DataPacket packet;
  packet.set_kind(options.reliable ? proto::DataPacket::RELIABLE : proto::DataPacket::LOSSY);
  auto* user = packet.mutable_user();
  user->set_payload(payload.data(), payload.size());
  if (options.topic) {
    user->set_topic(*options.topic);
  }
  for (const auto& identity : options.destination_identities) {
    packet.add_destination_identities(identity);
    user->add_destination_identities(identity);
  }
  return packet.SerializeAsString();
}

std::vector<StatsReport> transport_reports(std::string_view stats_json) {
  std::vector<StatsReport> reports;
  if (stats_json.empty() || stats_json.size() > kMaxStatsJsonBytes) {
    return reports;
  }
  auto parsed = nlohmann::json::parse(stats_json, nullptr, false);
  if (!parsed.is_array()) {
    return reports;
  }
  auto number = [](const nlohmann::json& report, const char* key) -> std::optional<uint64_t> {
    auto it = report.find(key);
    if (it == report.end() || !it->is_number()) {
      return std::nullopt;
    }
    return it->is_number_unsigned() ? it->get<uint64_t>()
                                    : static_cast<uint64_t>(std::max(0.0, it->get<double>()));
  };
  auto text = [](const nlohmann::json& report, const char* key) -> std::string {
    auto it = report.find(key);
    return it != report.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& report : parsed) {
    if (!report.is_object() || text(report, "type") != "transport") {
      continue;
    }
    StatsReport out;
    out.type = "transport";
    out.id = text(report, "id");
    out.bytes_sent = number(report, "bytesSent");
    out.bytes_received = number(report, "bytesReceived");
    out.local_certificate_id = text(report, "localCertificateId");
    reports.push_back(std::move(out));
  }
  return reports;
}

}  // namespace livekit
