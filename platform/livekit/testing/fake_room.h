// An in-memory media server for tests: rooms, participants, tracks,
// attributes and data packets, shared by every engine of one process.
//
// Usage:
//   auto bus = FakeRoomBus::create();
//   bus->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
//   auto connector = bus->connector();            // a RoomConnector
//   auto c = co_await connector->connect("wss://media.test", "tok-a", {});
//   bus->add_participant("r1", {.identity = "bob"});       // a peer without an engine
//   bus->inject_data("r1", std::nullopt, bytes, "orvix.poke");  // a packet from the server
//
// Rooms connected through the bus see each other as remote participants.
// Participants added by the test have no engine; their attributes, tracks and
// packets are scripted through the bus. Failures are scripted per operation
// and used once each. Thread-safe: one mutex guards the bus, and the rooms'
// event queues are leaves under it. Events reach each room's queue in the
// order the bus made them.
#pragma once

#include "platform/livekit/room.h"
#include "platform/livekit/testing/fake_tracks.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace livekit::testing {

// Who a token makes you.
struct FakeIdentity {
  std::string room{};
  std::string identity{};
  std::string name{};
  AttributeMap attributes{};
  bool can_update_attributes = true;
  bool can_publish_data = true;
};

// A data packet as a participant sent it (or the server, with no sender).
struct SentPacket {
  std::string room{};
  std::optional<std::string> sender{};
  std::vector<uint8_t> payload{};
  std::optional<std::string> topic{};
  std::vector<std::string> destinations{};
  bool reliable = true;
};

class FakeRoomBus : public std::enable_shared_from_this<FakeRoomBus> {
 public:
  static std::shared_ptr<FakeRoomBus> create();

  // A connector for one engine; any number may share the bus.
  [[nodiscard]] std::unique_ptr<RoomConnector> connector();
  // The microphone path every connector of the bus gives its calls, as the media bridge's calls
  // share one; no device reads it.
  [[nodiscard]] const std::shared_ptr<brenthal::CaptureSwitches>& capture_switches() const {
    return capture_switches_;
  }
  // Tokens the fake server accepts; any other is refused with status 401.
  void add_token(std::string token, FakeIdentity who);

  // --- Scripted failures and delays, each used once, in order.
  void script_connect_failure(Error error);
  void set_connect_delay(std::chrono::milliseconds delay);
  void script_attribute_failure(Error error);
  // Attribute writes wait (unapplied) from hold until release; `held_attribute_writes` counts
  // the writes waiting now.
  void hold_attribute_writes();
  void release_attribute_writes();
  [[nodiscard]] int held_attribute_writes() const;
  void script_data_failure(Error error);
  void script_publish_failure(Error error);
  [[nodiscard]] int connect_attempts() const;

  // --- The server's side of a room.
  // Sets the room instance's sid; connected rooms get RoomSidChanged. A room
  // has the sid "RM_<name>" unless set otherwise; nullopt means "not yet".
  void set_room_sid(const std::string& room, std::optional<std::string> sid);
  void add_participant(const std::string& room, Participant participant);
  // Takes a participant out; an engine's room ends with Disconnected(reason).
  void remove_participant(const std::string& room, const std::string& identity,
                          DisconnectReason reason);
  void update_attributes(const std::string& room, const std::string& identity,
                         const AttributeMap& changes);
  // Publishes a track for a participant without an engine; returns its sid.
  std::string publish_remote_track(const std::string& room, const std::string& identity,
                                   TrackPublication publication);
  void unpublish_remote_track(const std::string& room, const std::string& identity,
                              const std::string& track_sid);
  void set_remote_track_muted(const std::string& room, const std::string& identity,
                              const std::string& track_sid, bool muted);
  // A packet to everyone (or the destinations); no sender: from the server.
  void inject_data(const std::string& room, std::optional<std::string> sender,
                   std::vector<uint8_t> payload, std::optional<std::string> topic,
                   std::vector<std::string> destinations = {});
  void set_active_speakers(const std::string& room, std::vector<std::string> identities);
  // An engine's connection drops and comes back: Reconnecting, Reconnected.
  void interrupt(const std::string& room, const std::string& identity);
  void set_stats(const std::string& room, const std::string& identity, RoomStats stats);

  // --- What happened.
  [[nodiscard]] std::vector<SentPacket> sent_packets() const;
  [[nodiscard]] std::optional<Participant> participant(const std::string& room,
                                                       const std::string& identity) const;
  [[nodiscard]] std::vector<std::string> identities(const std::string& room) const;
  // The track object an engine got for a subscription, to push frames into.
  [[nodiscard]] std::shared_ptr<FakeRemoteTrack> subscribed_track(
      const std::string& room, const std::string& subscriber, const std::string& track_sid) const;
  // (track sid, quality) requests made through set_video_quality, in order.
  [[nodiscard]] std::vector<std::pair<std::string, VideoQuality>> quality_requests() const;
  // Every track an engine published, by its sid, with the options it was published with.
  [[nodiscard]] std::vector<std::pair<std::string, TrackPublishOptions>> publishes() const;

  // Internal state, declared in fake_room_state.h; only the fake's sources use it.
  struct Member;
  struct RoomState;
  struct Impl;

 private:
  friend class FakeRoom;
  friend class FakeLocalParticipant;
  friend class FakeConnector;

  FakeRoomBus();

  std::unique_ptr<Impl> impl_{};
  const std::shared_ptr<brenthal::CaptureSwitches> capture_switches_;
};

}  // namespace livekit::testing
