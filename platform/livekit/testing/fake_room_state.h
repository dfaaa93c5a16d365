// Inside the fake media server: the rooms and members behind FakeRoomBus.
// Only fake_room*.cpp include this. Everything here runs under Impl::mutex.
#pragma once

#include "platform/livekit/testing/fake_room.h"

#include <boost/asio/any_io_executor.hpp>

#include <set>

namespace livekit::testing {

struct FakeRoomBus::Member {
  Participant info;
  std::shared_ptr<RoomEvents> events;  // null: a participant without an engine
  uint64_t connection = 0;
  bool auto_subscribe = true;
  bool can_update_attributes = true;
  bool can_publish_data = true;
  ConnectionState state = ConnectionState::Connected;
  std::map<std::string, std::shared_ptr<LocalTrack>> local_tracks;        // by sid
  std::map<std::string, std::shared_ptr<FakeRemoteTrack>> subscriptions;  // by sid
  std::set<std::string> tracks_with_subscribers;
  std::optional<RoomStats> stats;
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;
};

struct FakeRoomBus::RoomState {
  std::optional<std::string> sid;
  std::map<std::string, Member> members;  // by identity
};

struct FakeRoomBus::Impl {
  mutable std::mutex mutex;
  std::map<std::string, FakeIdentity> tokens;
  std::map<std::string, RoomState> rooms;
  std::deque<Error> connect_failures;
  std::deque<Error> attribute_failures;
  std::deque<Error> data_failures;
  std::deque<Error> publish_failures;
  std::chrono::milliseconds connect_delay{0};
  bool hold_attribute_writes = false;
  int held_attribute_writes = 0;  // writes waiting for the hold to end
  int connect_attempts = 0;
  uint64_t next_connection = 1;
  uint64_t next_sid = 1;
  std::vector<SentPacket> sent;
  std::vector<std::pair<std::string, VideoQuality>> quality_requests;
  std::vector<std::pair<std::string, TrackPublishOptions>> publishes;  // by track sid

  RoomState& room(const std::string& name);
  // The member of a live engine connection, or null when it has gone.
  Member* engine_member(const std::string& room, const std::string& identity, uint64_t connection);
  std::string make_sid(std::string_view prefix);

  static void emit(Member& member, RoomEvent event);
  void subscribe(Member& subscriber, Member& publisher, const TrackPublication& publication);
  void announce_track(RoomState& room, Member& publisher, const TrackPublication& publication);
  void withdraw_track(RoomState& room, Member& publisher, const TrackPublication& publication);
  void set_muted(RoomState& room, Member& publisher, const std::string& track_sid, bool muted);
  void apply_attributes(RoomState& room, Member& member, const AttributeMap& changes);
  void remove_member(RoomState& room, const std::string& identity, DisconnectReason reason);
  void deliver(const std::string& room, SentPacket packet);
  Result<Connection> join(const std::string& token, const RoomOptions& options,
                          const boost::asio::any_io_executor& executor,
                          const std::shared_ptr<FakeRoomBus>& bus);
};

}  // namespace livekit::testing
