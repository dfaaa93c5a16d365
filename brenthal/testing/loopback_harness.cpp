/*
 * Runs two peer connections against each other in one process and turns their asynchronous
 * callbacks into state a test thread can block on. Observer callbacks append text to a
 * mutex-guarded log and wake its waiters; the blocking helpers do the same for single operations
 * with a promise and a future. The pair's constructor installs the relay hooks before negotiation
 * starts, because the observers read those hooks without a lock. Each relay holds its target
 * weakly and queues candidates until that target has a remote description.
 */
#include "brenthal/testing/loopback_harness.h"

#include <algorithm>

#include "brenthal/src/rtp/rtp_transceiver.h"

namespace brenthal::testing {

void EventLog::add(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  // Wakes every waiter, since threads may be waiting for different events and a single wake-up
  // could reach one whose predicate still fails.
  changed_.notify_all();
}

bool EventLog::wait_for(const std::string& event, std::chrono::milliseconds limit) {
  return wait_until(
      [&](const std::vector<std::string>& events) {
        return std::find(events.begin(), events.end(), event) != events.end();
      },
      limit);
}

// The predicate runs with mutex_ held, so it must look only at the vector it is given: calling
// events() or count() on the same log from inside it would deadlock.
bool EventLog::wait_until(const std::function<bool(const std::vector<std::string>&)>& predicate,
                          std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return predicate(events_); });
}

std::vector<std::string> EventLog::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can go through it while callbacks keep adding events.
  return events_;
}

size_t EventLog::count(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
}

std::string state_name(DataState state) {
  switch (state) {
    case DataState::Connecting:
      return "connecting";
    case DataState::Open:
      return "open";
    case DataState::Closing:
      return "closing";
    case DataState::Closed:
      return "closed";
  }
  return "?";
}

void RecordingChannelObserver::on_state_change(DataState state) {
  log.add("state:" + state_name(state));
}

void RecordingChannelObserver::on_message(std::span<const uint8_t> data, bool binary) {
  // The hook runs before the message is stored and outside the lock. It may call messages(), which
  // does not yet hold this message, and once wait_for_messages() counts a message its hook has
  // finished.
  if (on_message_hook) on_message_hook(data, binary);
  std::lock_guard lock(mutex_);
  messages_.push_back({{data.begin(), data.end()}, binary});
  changed_.notify_all();
}

void RecordingChannelObserver::on_buffered_amount_change(uint64_t) {}

bool RecordingChannelObserver::wait_for_messages(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Counts messages since the observer was made, not since this call: after two have arrived,
  // waiting for 2 returns at once, and waiting for one more means asking for 3.
  return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
}

std::vector<ReceivedMessage> RecordingChannelObserver::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void RecordingPeerObserver::on_signaling_change(SignalingState s) {
  log.add("signaling:" + std::to_string(static_cast<int>(s)));
  // Runs after the log entry, so a test woken by that entry cannot assume that the waiting
  // candidates have been handed over yet.
  if (signaling_changed) signaling_changed(s);
}
void RecordingPeerObserver::on_data_channel(std::shared_ptr<DataChannel> channel) {
  // Read before the move below, which leaves `channel` null.
  auto label = channel->label();
  {
    std::lock_guard lock(mutex_);
    channels_.push_back(std::move(channel));
  }
  // Logged after the channel is stored and the lock released, so a test that waits for this event
  // finds the channel in channels(). on_track keeps the same order.
  log.add("data_channel:" + label);
}
void RecordingPeerObserver::on_renegotiation_needed() { log.add("renegotiation_needed"); }
void RecordingPeerObserver::on_negotiation_needed_event(uint32_t) { log.add("negotiation_needed"); }
void RecordingPeerObserver::on_connection_change(PeerConnectionState s) {
  // Indexed by the enum's numeric value, so the names must stay in the enum's order. Index 2 gives
  // "connection:connected", the exact text wait_connected() looks for.
  static const char* kNames[] = {"new",          "connecting", "connected",
                                 "disconnected", "failed",     "closed"};
  log.add(std::string("connection:") + kNames[static_cast<int>(s)]);
}
void RecordingPeerObserver::on_ice_connection_change(IceConnectionState s) {
  log.add("ice:" + std::to_string(static_cast<int>(s)));
}
void RecordingPeerObserver::on_ice_gathering_change(IceGatheringState s) {
  log.add("gathering:" + std::to_string(static_cast<int>(s)));
}
void RecordingPeerObserver::on_ice_candidate(std::shared_ptr<IceCandidate> candidate) {
  log.add("candidate");
  if (forward_candidate) forward_candidate(std::move(candidate));
}
void RecordingPeerObserver::on_track(std::shared_ptr<RtpTransceiver> transceiver) {
  {
    std::lock_guard lock(mutex_);
    tracks_.push_back(std::move(transceiver));
  }
  log.add("track");
}
void RecordingPeerObserver::on_add_track(std::shared_ptr<RtpReceiver>,
                                         std::vector<std::shared_ptr<MediaStream>> streams) {
  // The suffix is the number of streams: a track in two streams logs "add_track:2", one in no
  // stream "add_track:0".
  log.add("add_track:" + std::to_string(streams.size()));
}
void RecordingPeerObserver::on_remove_track(std::shared_ptr<RtpReceiver>) {
  log.add("remove_track");
}

std::vector<std::shared_ptr<DataChannel>> RecordingPeerObserver::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}

std::vector<std::shared_ptr<RtpTransceiver>> RecordingPeerObserver::tracks() const {
  std::lock_guard lock(mutex_);
  return tracks_;
}

namespace {

template <typename T>
T wait(std::future<T>& future, T timeout_value) {
  if (future.wait_for(10s) != std::future_status::ready) return timeout_value;
  return future.get();
}

using DescriptionResult = Fallible<std::unique_ptr<SessionDescription>>;

// Blocks the calling thread until a callback fires, so it must not run on the thread that delivers
// the callbacks; there it would sit out the full 10 s.
DescriptionResult create_now(PeerConnection& pc, bool offer) {
  // Both callbacks share this promise and keep it alive. If the wait times out and this function
  // returns, a late callback still has a valid promise to fulfil, and its result is discarded.
  auto promise = std::make_shared<std::promise<DescriptionResult>>();
  auto future = promise->get_future();
  CreateSdpCompletion completion{.on_success =
                                     [promise](PeerContext, std::unique_ptr<SessionDescription> d) {
                                       promise->set_value(std::move(d));
                                     },
                                 .on_error =
                                     [promise](PeerContext, RtcError e) {
                                       promise->set_value(std::unexpected(serialize_rtc_error(e)));
                                     }};
  if (offer)
    pc.create_offer({}, {}, std::move(completion));
  else
    pc.create_answer({}, {}, std::move(completion));
  if (future.wait_for(10s) != std::future_status::ready) return std::unexpected("timed out");
  return future.get();
}

RtcError set_now(PeerConnection& pc, std::unique_ptr<SessionDescription> d, bool local) {
  auto promise = std::make_shared<std::promise<RtcError>>();
  auto future = promise->get_future();
  auto done = [promise](PeerContext, RtcError e) { promise->set_value(std::move(e)); };
  if (local)
    pc.set_local_description(std::move(d), {}, done);
  else
    pc.set_remote_description(std::move(d), {}, done);
  return wait(future, RtcError{.error_type = kRtcErrorInternal, .message = "timed out"});
}

}  // namespace

DescriptionResult create_offer_now(PeerConnection& pc) { return create_now(pc, true); }
DescriptionResult create_answer_now(PeerConnection& pc) { return create_now(pc, false); }
RtcError set_local_now(PeerConnection& pc, std::unique_ptr<SessionDescription> d) {
  return set_now(pc, std::move(d), true);
}
RtcError set_remote_now(PeerConnection& pc, std::unique_ptr<SessionDescription> d) {
  return set_now(pc, std::move(d), false);
}

std::string get_stats_now(PeerConnection& pc) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  pc.get_stats({},
               [promise](PeerContext, std::string json) { promise->set_value(std::move(json)); });
  // A timeout comes back as the plain text "timed out" in place of the JSON.
  return wait(future, std::string("timed out"));
}

// Trickle: each candidate goes to the other side as text, as it would over signalling, and waits
// there until that side has a remote description.
struct LoopbackPair::CandidateRelay {
  explicit CandidateRelay(std::weak_ptr<PeerConnection> to) : target(std::move(to)) {}

  void forward(const std::shared_ptr<IceCandidate>& candidate) {
    auto copy = create_ice_candidate(candidate->sdp_mid(), candidate->sdp_mline_index(),
                                     candidate->candidate_text());
    // A candidate that cannot be rebuilt from its text is dropped, and the pair goes on with the
    // others.
    if (!copy) return;
    {
      std::lock_guard lock(mutex);
      // The check and the push share one lock with the flip and swap in signaling_changed(). A
      // candidate therefore either joins the list before it is swapped out or sees has_remote set
      // and is added directly; none is left behind in the list.
      if (!has_remote) {
        waiting.push_back(std::move(*copy));
        return;
      }
    }
    add(std::move(*copy));
  }

  // The target's signalling state: it has a remote description once it holds a remote offer or
  // answer, or has come back to stable from its own offer.
  void signaling_changed(SignalingState state) {
    std::vector<std::shared_ptr<IceCandidate>> now;
    {
      std::lock_guard lock(mutex);
      // In negotiate(), b goes from Stable to HaveRemoteOffer and qualifies at once. a goes from
      // Stable to HaveLocalOffer, which does not qualify, and then back to Stable with `last` at
      // HaveLocalOffer, which does.
      const bool remote = state == SignalingState::HaveRemoteOffer ||
                          state == SignalingState::HaveRemotePrAnswer ||
                          (state == SignalingState::Stable &&
                           (last == SignalingState::HaveLocalOffer ||
                            last == SignalingState::HaveLocalPrAnswer));
      // Updated before the early return, so the next call sees the true previous state even when
      // this one releases nothing.
      last = state;
      // has_remote is never cleared, so the list is drained once; candidates from later
      // negotiations go straight to the target.
      if (!remote || has_remote) return;
      has_remote = true;
      // Taken out under the lock but added after it is released, so a callback set off by the
      // addition can enter this relay without deadlocking.
      now.swap(waiting);
    }
    for (auto& candidate : now) add(std::move(candidate));
  }

  // Does nothing when the target is gone or was never created. The result of the addition is
  // ignored.
  void add(std::shared_ptr<IceCandidate> candidate) {
    // libwebrtc chains the addition after the description being set, if any.
    if (auto pc = target.lock()) pc->add_ice_candidate(candidate, {}, [](PeerContext, RtcError) {});
  }

  // Weak because the observers' hooks own this relay: a strong pointer would keep the connection
  // alive after ~LoopbackPair resets its own.
  std::weak_ptr<PeerConnection> target;
  std::mutex mutex;
  bool has_remote = false;
  SignalingState last = SignalingState::Stable;
  std::vector<std::shared_ptr<IceCandidate>> waiting;
};

// A factory made here asks for loopback candidates; one passed in is used as its caller configured
// it.
LoopbackPair::LoopbackPair(std::shared_ptr<PeerConnectionFactory> shared_factory)
    : factory(shared_factory ? std::move(shared_factory)
                             : create_peer_connection_factory({.loopback_candidates = true})) {
  auto made_a = factory->create_peer_connection(
      std::make_unique<PeerConnectionObserverWrapper>(a_events), RtcConfiguration{});
  auto made_b = factory->create_peer_connection(
      std::make_unique<PeerConnectionObserverWrapper>(b_events), RtcConfiguration{});
  // If creation failed the pointer stays null. A test must check a and b before calling
  // negotiate(), which dereferences both.
  if (made_a) a = *made_a;
  if (made_b) b = *made_b;
  to_a_ = std::make_shared<CandidateRelay>(a);
  to_b_ = std::make_shared<CandidateRelay>(b);
  // Candidates cross over while signaling does not: a's candidates go to the relay that feeds b,
  // but a's own signaling state opens the relay that feeds a, since a relay waits for its target's
  // description.
  a_events->forward_candidate = [relay = to_b_](auto candidate) { relay->forward(candidate); };
  b_events->forward_candidate = [relay = to_a_](auto candidate) { relay->forward(candidate); };
  a_events->signaling_changed = [relay = to_a_](SignalingState s) { relay->signaling_changed(s); };
  b_events->signaling_changed = [relay = to_b_](SignalingState s) { relay->signaling_changed(s); };
}

// Both ends are closed before either is released, and both are released before the relays,
// observers and factory go away as members. A test that keeps its own copy of a or b postpones
// that connection's destruction.
LoopbackPair::~LoopbackPair() {
  if (a) a->close();
  if (b) b->close();
  // Destroying a PeerConnection stops its events on the signaling thread before returning.
  a.reset();
  b.reset();
}

bool LoopbackPair::negotiate() {
  auto offer = create_offer_now(*a);
  if (!offer) return false;
  // The text has to be taken before the description is moved into set_local_now(). The other side
  // then parses its own description from it, as it would from a signalling message.
  auto offer_text = (*offer)->sdp_text();
  if (!set_local_now(*a, std::move(*offer)).ok()) return false;
  auto remote_offer = create_session_description(SdpType::Offer, offer_text);
  if (!remote_offer || !set_remote_now(*b, std::move(*remote_offer)).ok()) return false;
  auto answer = create_answer_now(*b);
  if (!answer) return false;
  auto answer_text = (*answer)->sdp_text();
  if (!set_local_now(*b, std::move(*answer)).ok()) return false;
  auto remote_answer = create_session_description(SdpType::Answer, answer_text);
  return remote_answer && set_remote_now(*a, std::move(*remote_answer)).ok();
}

// The waits run one after the other, each with the full limit, so the default can take up to 20 s.
// The log keeps old events, so a connection that has since dropped still counts as connected.
bool LoopbackPair::wait_connected(std::chrono::milliseconds limit) {
  return a_events->log.wait_for("connection:connected", limit) &&
         b_events->log.wait_for("connection:connected", limit);
}

}  // namespace brenthal::testing
