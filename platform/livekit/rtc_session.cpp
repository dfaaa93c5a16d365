/*
 * Drives a session's two peer connections from set-up to close. prepare() builds the connections
 * and the data channels, start() adds the server's ICE settings and may begin the publisher's
 * negotiation, and on_offer(), on_answer() and on_trickle() feed in what the server signals.
 * Adding or removing a track, restarting ICE and sending data before the publisher has started
 * lead to negotiate_publisher(). All of this works on one State, which close() marks closed so
 * that a waiting publish_data() wakes and gives up.
 */
#include "platform/livekit/rtc_session.h"

#include "brenthal/src/peer/data_channel.h"
#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/sdp/jsep.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/video_track.h"
#include "platform/livekit/async_queue.h"
#include "platform/livekit/bridge_tracks.h"
#include "platform/livekit/log.h"
#include "platform/livekit/opus_dtx.h"
#include "platform/livekit/rtc_packets.h"
#include "platform/livekit/rtc_session_state.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace livekit {

namespace asio = boost::asio;
using namespace rtc_detail;

RtcSession::RtcSession(Strand strand, Callbacks callbacks)
    : state_(std::make_unique<State>(std::move(strand), std::move(callbacks))) {}

RtcSession::~RtcSession() { close(); }

Result<std::shared_ptr<RtcSession>> RtcSession::prepare(Strand strand, const RoomOptions& options,
                                                        Callbacks callbacks) {
  // A shared_ptr must own the session before weak_from_this() is used below; until then it gives
  // an empty reference, and the observers could never reach the session. The private constructor
  // rules out make_shared.
  std::shared_ptr<RtcSession> session(new RtcSession(strand, std::move(callbacks)));
  State& s = *session->state_;
  s.factory = shared_factory();
  if (!s.factory) {
    return make_error(ErrorKind::Internal, "couldn't start the media engine");
  }
  const auto config = configuration({}, proto::ClientConfiguration{}, options);
  // An early return from here on drops the session, and its destructor closes whatever was already
  // made.
  for (auto [peer, target] :
       {std::pair{&s.publisher, proto::PUBLISHER}, std::pair{&s.subscriber, proto::SUBSCRIBER}}) {
    peer->target = target;
    auto pc = s.factory->create_peer_connection(
        std::make_unique<brenthal::PeerConnectionObserverWrapper>(
            make_peer_observer(session->weak_from_this(), strand, target)),
        config);
    if (!pc) {
      return make_error(ErrorKind::Internal, "couldn't make a peer connection");
    }
    peer->pc = *pc;
  }
  brenthal::DataChannelInit reliable;
  brenthal::DataChannelInit lossy;
  // Unordered with zero retransmits: a lost packet stays lost and does not hold back the ones
  // after it.
  lossy.ordered = false;
  lossy.has_max_retransmits = true;
  lossy.max_retransmits = 0;
  // Both channels are made before any offer, so the publisher's first offer already has a data
  // section and they need no second round of negotiation.
  auto reliable_channel = s.publisher.pc->create_data_channel("_reliable", reliable);
  auto lossy_channel = s.publisher.pc->create_data_channel("_lossy", lossy);
  if (!reliable_channel || !lossy_channel) {
    return make_error(ErrorKind::Internal, "couldn't make the data channels");
  }
  s.reliable = *reliable_channel;
  s.lossy = *lossy_channel;
  watch_channel(*session, s.reliable);
  watch_channel(*session, s.lossy);
  return session;
}

namespace {

// Maps by name rather than by cast, so the two enums may number their values differently. A value
// that matches no case ends as Balanced.
brenthal::DegradationPreference bridge_preference(DegradationPreference preference) {
  switch (preference) {
    case DegradationPreference::MaintainFramerate:
      return brenthal::DegradationPreference::MaintainFramerate;
    case DegradationPreference::MaintainResolution:
      return brenthal::DegradationPreference::MaintainResolution;
    case DegradationPreference::Balanced:
      break;
  }
  return brenthal::DegradationPreference::Balanced;
}

// Preparations posted and not yet done.
std::atomic<int> preparations{0};

// At exit, lets a preparation in progress finish first: a process that ended while the media
// engine was making connections for it had the engine's threads use what the exit had already
// freed. Bounded, for a set-up thread that is stuck.
void finish_preparations_before_exit() {
  // Polls about once a millisecond and gives up after two seconds, on a clock that changes to the
  // system time do not move.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (preparations.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::shared_ptr<RtcSession::Prepared> RtcSession::prepare_in_background(Strand strand,
                                                                        RoomOptions options,
                                                                        Callbacks callbacks) {
  // One thread for the process, never freed, like the factory it uses.
  static auto* const thread = [] {
    // Registered inside the static's initializer, which the language runs once even when several
    // threads arrive together, so there is one handler and one thread however many joins are made.
    std::atexit(finish_preparations_before_exit);
    return new asio::thread_pool(1);
  }();
  auto prepared = std::make_shared<Prepared>(strand, 1);
  // Counted before the post, so that the exit also waits for a job that is queued but not begun.
  // Counting inside the job would leave a gap in which the process could end just as the job
  // starts.
  ++preparations;
  asio::post(*thread, [prepared, strand = std::move(strand), options = std::move(options),
                       callbacks = std::move(callbacks)]() mutable {
    // A join that failed meanwhile closed the queue: nothing to make. A session made for a
    // queue closed since is let go here, before the count drops.
    if (!prepared->closed()) {
      prepared->push(prepare(std::move(strand), options, std::move(callbacks)));
    }
    --preparations;
  });
  return prepared;
}

// Must run before the session gathers candidates. With no servers in the join and no forced relay,
// the configuration from prepare() stands. A refused configuration is an error here, whereas
// use_ice_servers() only logs it and goes on with the other connection.
Result<void> RtcSession::start(const proto::JoinResponse& join, const RoomOptions& options) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  State& s = *state_;
  // Made with our ICE servers only: add the server's and its relay policy before anything is
  // gathered.
  if (!join.ice_servers().empty() || join.client_configuration().force_relay() == proto::ENABLED) {
    const auto config = configuration(join, options);
    for (Peer* peer : {&s.publisher, &s.subscriber}) {
      if (auto set = peer->pc->set_configuration(config); !set) {
        return make_error(ErrorKind::Internal, "couldn't use the media server's ICE servers");
      }
    }
  }
  if (!join.subscriber_primary() || join.fast_publish()) {
    // Posted rather than called, so the negotiation does not run inside start(). The weak
    // reference does not keep a dropped session alive; its negotiation is then skipped.
    asio::post(s.strand, [weak = weak_from_this()] {
      if (auto live = weak.lock()) {
        negotiate_publisher(*live);
      }
    });
  }
  return {};
}

void RtcSession::on_offer(const proto::SessionDescription& offer) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  constexpr std::size_t kMaxTracks = 512;
  for (const auto& [mid, sid] : offer.mid_to_track_id()) {
    // Bounds the map without freezing it: once it has 512 entries a new mid is ignored, while a
    // known mid still gets its new sid.
    if (state_->mid_to_track.size() < kMaxTracks || state_->mid_to_track.contains(mid)) {
      state_->mid_to_track[mid] = sid;
    }
  }
  // Offers are kept in order of arrival, and the map above is filled first so that the mids are in
  // place before the answering starts.
  state_->offers.push_back(offer);
  answer_next_offer(*this);
}

void RtcSession::on_answer(const proto::SessionDescription& answer) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  State& s = *state_;
  // Each way out ends the negotiation: an unreadable answer does so here, a readable one in the
  // callback, whether accepted or refused. Otherwise the publisher would stay busy with an offer
  // that has no answer still to come, and later changes would wait on it.
  auto description =
      brenthal::create_session_description(brenthal::SdpType::Answer, with_opus_dtx(answer.sdp()));
  if (!description) {
    log()->warn("publisher: unreadable server answer");
    end_publisher_negotiation(*this);
    return;
  }
  s.publisher.pc->set_remote_description(std::move(*description), {},
                                         [weak = weak_from_this(), strand = s.strand](
                                             brenthal::PeerContext, brenthal::RtcError error) {
                                           // The result is handled on the strand, since it touches
                                           // State. Candidates are flushed only after success,
                                           // because a connection cannot take them without a
                                           // remote description.
                                           on_strand(weak, strand, [error](RtcSession& session) {
                                             auto& s = RtcSessionAccess::state(session);
                                             if (!error.ok()) {
                                               log()->warn("publisher: server answer refused: {}",
                                                          error.message);
                                             } else {
                                               flush_candidates(s.publisher);
                                             }
                                             end_publisher_negotiation(session);
                                           });
                                         });
}

void RtcSession::on_trickle(const proto::TrickleRequest& trickle) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  Peer& peer = trickle.target() == proto::SUBSCRIBER ? state_->subscriber : state_->publisher;
  if (state_->closed) {
    return;
  }
  if (!peer.has_remote) {
    // Early candidates wait here for the remote description. At most 256 are held for a
    // connection; those after that are dropped.
    if (peer.queued.size() < 256) {
      peer.queued.push_back(trickle);
    }
    return;
  }
  add_candidate(peer, trickle);
}

void RtcSession::use_ice_servers(const proto::ReconnectResponse& reconnect,
                                 const RoomOptions& options) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  if (state_->closed || reconnect.ice_servers().empty()) {
    return;
  }
  auto config = configuration(reconnect.ice_servers(), reconnect.client_configuration(), options);
  for (Peer* peer : {&state_->publisher, &state_->subscriber}) {
    if (auto set = peer->pc->set_configuration(config); !set) {
      log()->warn("the resumed session's ICE servers were not taken");
    }
  }
}

void RtcSession::restart_ice() {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  // A publisher that has not started has no ICE to restart; its first negotiation will begin it.
  if (!state_->publisher_started) {
    return;
  }
  state_->ice_restart = true;
  // An offer sent on the lost socket may never be answered: offer afresh
  // rather than wait for it (a late answer to it is refused by the connection).
  state_->negotiating = false;
  state_->renegotiate = false;
  negotiate_publisher(*this);
}

void RtcSession::fill_sync_state(proto::SyncState& sync) const {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  const State& s = *state_;
  if (s.last_answer) {
    *sync.mutable_answer() = *s.last_answer;
  }
  if (s.last_offer) {
    *sync.mutable_offer() = *s.last_offer;
  }
  auto add = [&](const std::shared_ptr<brenthal::DataChannel>& channel,
                 proto::SignalTarget target) {
    // A channel's id is negative until it is negotiated, and the cast below would turn -1 into
    // 4294967295, so such channels are left out.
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
  ORVIX_DCHECK_RUN_ON(state_->strand);
  // Kept in the coroutine's frame so that the session and its State outlive the wait below, even
  // if the room lets go of them.
  auto self = shared_from_this();
  State& s = *state_;
  // The size is checked twice: here before the payload is copied into a packet, and again once
  // encoded, since the topic and the destination identities add to it.
  if (payload.size() > kMaxDataPacketBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "data packet too large");
  }
  std::string packet = encode_user_packet(payload, options);
  if (packet.size() > kMaxEncodedPacketBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "data packet too large");
  }
  // start() may have left the publisher without an offer. Unless one is made now, the channel
  // cannot open and the loop below would run into its timeout.
  if (!s.publisher_started) {
    negotiate_publisher(*this);
  }
  auto channel = options.reliable ? s.reliable : s.lossy;
  // Taken before the timer is armed, so the deadline has passed by the time the timer fires and
  // the loop ends with Timeout instead of waiting again.
  auto deadline = std::chrono::steady_clock::now() + open_timeout;
  asio::steady_timer timer(s.strand, open_timeout);
  timer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    // Expiry only wakes the loop, which checks the deadline itself. A cancelled timer has `ec` set
    // and wakes nobody.
    if (auto live = weak.lock(); live && !ec) {
      RtcSessionAccess::state(*live).channel_open.notify();
    }
  });
  // close() and the timer wake this wait too, so being woken does not mean the channel is open:
  // both conditions are tested afresh each time.
  while (!s.closed && channel->state() != brenthal::DataState::Open) {
    if (std::chrono::steady_clock::now() >= deadline) {
      co_return make_error(ErrorKind::Timeout, "the data channel did not open in time");
    }
    co_await s.channel_open.wait();
  }
  timer.cancel();
  if (s.closed) {
    co_return std::unexpected(closed_room_error());
  }
  brenthal::DataBuffer buffer{{reinterpret_cast<const uint8_t*>(packet.data()), packet.size()},
                              true};
  if (!channel->send(buffer)) {
    co_return make_error(ErrorKind::Unreachable, "the data channel did not take the packet");
  }
  co_return Result<void>{};
}

asio::awaitable<Result<RoomStats>> RtcSession::stats() {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  auto self = shared_from_this();
  State& s = *state_;
  auto replies = std::make_shared<AsyncQueue<std::pair<int, std::string>>>(s.strand, 2);
  int index = 0;
  for (Peer* peer : {&s.publisher, &s.subscriber}) {
    // Each reply carries its index, 0 for the publisher and 1 for the subscriber, because the two
    // may arrive in either order.
    peer->pc->get_stats({}, [replies, index](brenthal::PeerContext, std::string json) {
      replies->push({index, std::move(json)});
    });
    ++index;
  }
  RoomStats stats;
  for (int i = 0; i < 2; ++i) {
    auto reply = co_await replies->next();
    if (!reply) {
      co_return std::unexpected(closed_room_error());
    }
    (reply->first == 0 ? stats.publisher : stats.subscriber) = transport_reports(reply->second);
  }
  co_return stats;
}

namespace {

// A local track around what `make` builds on the shared media engine, keeping the source it
// reads; `what` names the track in the error.
template <typename Make>
Result<std::shared_ptr<LocalTrack>> bridge_track(const std::string& name, std::string_view what,
                                                 Make make,
                                                 std::shared_ptr<VideoSource> video = nullptr,
                                                 std::shared_ptr<AudioSource> audio = nullptr) {
  auto factory = shared_factory();
  if (!factory) {
    return make_error(ErrorKind::Internal, "couldn't start the media engine");
  }
  // `make` is called before this function returns, so the callers' lambdas may capture their
  // arguments by reference.
  std::shared_ptr<brenthal::MediaStreamTrack> track = make(*factory);
  if (!track) {
    return make_error(ErrorKind::Internal, "couldn't make the " + std::string(what) + " track");
  }
  return std::make_shared<BridgeLocalTrack>(std::move(track), name, std::move(video),
                                            std::move(audio));
}

}  // namespace

Result<std::shared_ptr<LocalTrack>> RtcSession::create_audio_track(const std::string& name) {
  return bridge_track(name, "microphone", [&](brenthal::PeerConnectionFactory& factory) {
    return factory.create_device_audio_track(name);
  });
}

Result<std::shared_ptr<LocalTrack>> RtcSession::create_audio_track(
    const std::string& name, std::shared_ptr<AudioSource> source) {
  if (!source) {
    return make_error(ErrorKind::InvalidArgument, "no audio source for the track");
  }
  return bridge_track(
      name, "audio",
      [&](brenthal::PeerConnectionFactory& factory) {
        return factory.create_audio_track(name, *source->bridge());
      },
      nullptr, source);
}

Result<std::shared_ptr<LocalTrack>> RtcSession::create_video_track(
    const std::string& name, std::shared_ptr<VideoSource> source) {
  if (!source) {
    return make_error(ErrorKind::InvalidArgument, "no video source for the track");
  }
  return bridge_track(
      name, "video",
      [&](brenthal::PeerConnectionFactory& factory) {
        return factory.create_video_track(name, *source->bridge());
      },
      source);
}

Result<std::string> RtcSession::track_cid(const LocalTrack& track) {
  const auto* bridge = dynamic_cast<const BridgeLocalTrack*>(&track);
  if (!bridge) {
    return make_error(ErrorKind::InvalidArgument, "the track was not made by this room client");
  }
  return bridge->id();
}

Result<void> RtcSession::add_local_track(const std::shared_ptr<LocalTrack>& track,
                                         const TrackPublishOptions& options) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  auto* bridge = dynamic_cast<BridgeLocalTrack*>(track.get());
  if (!bridge || state_->closed) {
    return make_error(ErrorKind::InvalidArgument, "the track was not made by this room client");
  }
  brenthal::RtpTransceiverInitRecord init;
  init.direction = static_cast<int32_t>(brenthal::TransceiverDirection::SendOnly);
  init.stream_ids = {bridge->id()};
  const bool video = track->kind() == TrackKind::Video;
  // Limits apply to video only, and a value that is not above zero counts as unset: with 1500000
  // bps and a framerate of 0, the bitrate is capped and the framerate is left free.
  if (const auto& limit = options.video_encoding; limit && video) {
    brenthal::RtpEncodingParametersRecord encoding;
    encoding.has_max_bitrate_bps = limit->max_bitrate_bps > 0;
    encoding.max_bitrate_bps = limit->max_bitrate_bps;
    encoding.has_max_framerate = limit->max_framerate > 0;
    encoding.max_framerate = limit->max_framerate;
    init.send_encodings = {encoding};
  }
  auto transceiver = state_->publisher.pc->add_transceiver(bridge->bridge(), init);
  if (!transceiver) {
    return make_error(ErrorKind::Internal, "the media connection refused the track");
  }
  auto sender = (*transceiver)->sender();
  if (options.degradation_preference && video) {
    // The preference lives in the sender's parameters, not in the transceiver's settings.
    auto parameters = sender->get_parameters();
    parameters.has_degradation_preference = true;
    parameters.degradation_preference =
        static_cast<int32_t>(bridge_preference(*options.degradation_preference));
    // A refusal is only logged: the track is still published, without the preference.
    if (auto set = sender->set_parameters(std::move(parameters)); !set) {
      log()->warn("publisher: the track's degradation preference was refused: {}", set.error());
    }
  }
  // Keyed by the id that track_cid() returns, which is what remove_local_track() looks up.
  state_->senders[bridge->id()] = std::move(sender);
  negotiate_publisher(*this);
  return {};
}

void RtcSession::remove_local_track(const std::string& cid) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  auto it = state_->senders.find(cid);
  // An unknown or already removed cid does nothing, so a repeated removal causes no new
  // negotiation.
  if (it == state_->senders.end() || state_->closed) {
    return;
  }
  if (auto removed = state_->publisher.pc->remove_track(it->second); !removed) {
    log()->warn("publisher: track not removed");
  }
  // The sender is forgotten even when the connection refused to remove it, so a later call will
  // not try again.
  state_->senders.erase(it);
  negotiate_publisher(*this);
}

bool RtcSession::connected() const {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  // The publisher's state has no say here, since it may not be negotiated until there is a track
  // or a packet to send.
  return state_->subscriber_state == brenthal::PeerConnectionState::Connected;
}

void RtcSession::close() {
  State& s = *state_;
  if (s.closed) {
    return;
  }
  // Set before the notify, so that a publish_data() woken by it sees the flag and returns the
  // closed-room error instead of waiting on. The test above makes a second close(), such as the
  // destructor's, do nothing.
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
    // Null when prepare() failed before making this connection; the two channels above can be null
    // for the same reason.
    if (peer->pc) {
      peer->pc->close();
    }
  }
}

}  // namespace livekit
