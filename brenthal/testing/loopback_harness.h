// Two bridge peer connections in one process, talking over loopback.
//
// A LoopbackPair owns one factory and two PeerConnections ("a" offers, "b" answers), forwards
// each side's trickled candidates to the other, and records every observer event as text in an
// EventLog that tests wait on. Reused by every bridge test that needs a live connection.

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/peer/data_channel.h"
#include "brenthal/src/peer/peer_connection.h"
#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/sdp/jsep.h"

namespace brenthal::testing {

using namespace std::chrono_literals;

// Thread-safe list of event texts with waiting.
class EventLog {
 public:
  void add(std::string event);
  // True once an event equal to `event` has been recorded (now or within `limit`).
  bool wait_for(const std::string& event, std::chrono::milliseconds limit = 10s);
  // True once `predicate` holds over the recorded events.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& predicate,
                  std::chrono::milliseconds limit = 10s);
  [[nodiscard]] std::vector<std::string> events() const;
  [[nodiscard]] size_t count(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

struct ReceivedMessage {
  std::vector<uint8_t> data;
  bool binary = false;
};

// Records channel events; messages are kept with their binary flag.
class RecordingChannelObserver : public DataChannelObserver {
 public:
  void on_state_change(DataState state) override;
  void on_message(std::span<const uint8_t> data, bool binary) override;
  void on_buffered_amount_change(uint64_t sent) override;

  EventLog log;
  bool wait_for_messages(size_t count, std::chrono::milliseconds limit = 10s);
  [[nodiscard]] std::vector<ReceivedMessage> messages() const;
  std::function<void(std::span<const uint8_t>, bool)> on_message_hook;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReceivedMessage> messages_;
};

// Records peer-connection events ("signaling:1", "connection:2", "candidate", "data_channel:x").
class RecordingPeerObserver : public PeerConnectionObserver {
 public:
  void on_signaling_change(SignalingState s) override;
  void on_data_channel(std::shared_ptr<DataChannel> channel) override;
  void on_renegotiation_needed() override;
  void on_negotiation_needed_event(uint32_t) override;
  void on_connection_change(PeerConnectionState s) override;
  void on_ice_connection_change(IceConnectionState s) override;
  void on_ice_gathering_change(IceGatheringState s) override;
  void on_ice_candidate(std::shared_ptr<IceCandidate> candidate) override;
  void on_track(std::shared_ptr<RtpTransceiver> transceiver) override;
  void on_add_track(std::shared_ptr<RtpReceiver>,
                    std::vector<std::shared_ptr<MediaStream>>) override;
  void on_remove_track(std::shared_ptr<RtpReceiver>) override;

  EventLog log;
  std::function<void(std::shared_ptr<IceCandidate>)> forward_candidate;  // set before negotiating
  std::function<void(SignalingState)> signaling_changed;                  // set before negotiating
  [[nodiscard]] std::vector<std::shared_ptr<DataChannel>> channels() const;
  [[nodiscard]] std::vector<std::shared_ptr<RtpTransceiver>> tracks() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<DataChannel>> channels_;
  std::vector<std::shared_ptr<RtpTransceiver>> tracks_;
};

// Blocking forms of the asynchronous operations, for tests. Each waits at most 10 s.
[[nodiscard]] Fallible<std::unique_ptr<SessionDescription>> create_offer_now(PeerConnection& pc);
[[nodiscard]] Fallible<std::unique_ptr<SessionDescription>> create_answer_now(PeerConnection& pc);
[[nodiscard]] RtcError set_local_now(PeerConnection& pc, std::unique_ptr<SessionDescription> d);
[[nodiscard]] RtcError set_remote_now(PeerConnection& pc, std::unique_ptr<SessionDescription> d);
[[nodiscard]] std::string get_stats_now(PeerConnection& pc);

class LoopbackPair {
 public:
  explicit LoopbackPair(std::shared_ptr<PeerConnectionFactory> factory = nullptr);
  ~LoopbackPair();

  // Offer from a, answer from b, each set on both sides. Candidates trickle on their own; one
  // gathered before the other side has a remote description waits for it, as a signalling
  // client keeps it (added earlier, libwebrtc refuses it).
  [[nodiscard]] bool negotiate();
  // Both sides report "connection:connected".
  [[nodiscard]] bool wait_connected(std::chrono::milliseconds limit = 10s);

  std::shared_ptr<PeerConnectionFactory> factory;
  std::shared_ptr<RecordingPeerObserver> a_events = std::make_shared<RecordingPeerObserver>();
  std::shared_ptr<RecordingPeerObserver> b_events = std::make_shared<RecordingPeerObserver>();
  std::shared_ptr<PeerConnection> a;
  std::shared_ptr<PeerConnection> b;

  struct CandidateRelay;

 private:
  std::shared_ptr<CandidateRelay> to_a_;
  std::shared_ptr<CandidateRelay> to_b_;
};

// A channel opened by `a` and its twin announced on `b`, both with recording observers.
struct ChannelPair {
  std::shared_ptr<DataChannel> a;
  std::shared_ptr<DataChannel> b;
  std::shared_ptr<RecordingChannelObserver> a_events = std::make_shared<RecordingChannelObserver>();
  std::shared_ptr<RecordingChannelObserver> b_events = std::make_shared<RecordingChannelObserver>();
};

[[nodiscard]] std::string state_name(DataState state);

}  // namespace brenthal::testing
