/*
 * Keeps the rooms of the fake server and turns each change into events on the queues of the
 * members concerned. The Impl helpers do the work and expect the caller to hold Impl::mutex; the
 * FakeRoomBus methods take it, look up the room and member, and call them. The engine-side classes
 * use the same helpers, so a change scripted by a test and one made by an engine reach the other
 * members in the same way. Stored state is mostly updated before the events that report it, and a
 * member without a queue takes part without hearing anything.
 */
#include "platform/livekit/testing/fake_room.h"
#include "platform/livekit/testing/fake_room_state.h"

#include "brenthal/src/audio/capture_switches.h"

#include <algorithm>

namespace livekit::testing {

using Impl = FakeRoomBus::Impl;

// ---- Server-side helpers, all under Impl::mutex. --------------------------------------

FakeRoomBus::RoomState& Impl::room(const std::string& name) {
  // Sets the sid at creation alone, so a room whose sid was later cleared to nullopt keeps it
  // cleared.
  auto [it, inserted] = rooms.try_emplace(name);
  if (inserted) {
    it->second.sid = "RM_" + name;
  }
  return it->second;
}

// Matches the connection number as well as the identity, so a handle whose place was taken by a
// newer connection gets null and cannot act on its successor. Unlike room(), it creates nothing.
FakeRoomBus::Member* Impl::engine_member(const std::string& room_name, const std::string& identity,
                                         uint64_t connection) {
  auto room_it = rooms.find(room_name);
  if (room_it == rooms.end()) {
    return nullptr;
  }
  auto it = room_it->second.members.find(identity);
  if (it == room_it->second.members.end() || it->second.connection != connection) {
    return nullptr;
  }
  return &it->second;
}

// One counter serves all prefixes, so numbers do not repeat between kinds: a participant given
// PA_7 may be followed by a track TR_8.
std::string Impl::make_sid(std::string_view prefix) {
  return std::string(prefix) + std::to_string(next_sid++);
}

// Participants added by the test have no queue, so their events are dropped here and callers can
// loop over all members without asking.
void Impl::emit(Member& member, RoomEvent event) {
  if (member.events) {
    member.events->push(std::move(event));
  }
}

// Gives the subscriber a track object of its own and tells both sides. A member without a queue,
// or one already subscribed to this sid, is left as it is, which makes repeated calls harmless.
void Impl::subscribe(Member& subscriber, Member& publisher, const TrackPublication& publication) {
  if (!subscriber.events || subscriber.subscriptions.contains(publication.sid)) {
    return;
  }
  auto track = std::make_shared<FakeRemoteTrack>(publication.kind, publication.sid);
  subscriber.subscriptions[publication.sid] = track;
  TrackPublication seen = publication;
  // Flagged on a copy, because the publisher's record is shared by all viewers.
  seen.subscribed = true;
  emit(subscriber, TrackSubscribed{publisher.info.identity, seen, track});
  // The insert succeeds for the first subscriber alone: if three members subscribe to a track, its
  // publisher gets one LocalTrackSubscribed. Unsubscribing does not take the sid out of the set,
  // so a later subscription is not reported again.
  if (publisher.events && publisher.tracks_with_subscribers.insert(publication.sid).second) {
    auto local = publisher.local_tracks.find(publication.sid);
    emit(publisher,
         LocalTrackSubscribed{publication,
                              local == publisher.local_tracks.end() ? nullptr : local->second});
  }
}

// The caller must already have stored the track with the publisher, since subscribe looks for it
// there.
void Impl::announce_track(RoomState& room_state, Member& publisher,
                          const TrackPublication& publication) {
  for (auto& [identity, other] : room_state.members) {
    if (identity == publisher.info.identity) {
      continue;
    }
    // Comes before the subscription, so a receiver learns of a track before it gets the track
    // object. Members that do not auto-subscribe stop here and may ask later through
    // set_subscribed.
    emit(other, TrackPublished{publisher.info.identity, publication});
    if (other.auto_subscribe) {
      subscribe(other, publisher, publication);
    }
  }
}

// Undoes announce_track in reverse: a subscriber first loses its track object, then hears that the
// track is unpublished. Callers have already removed the track or its publisher from the room, so
// the publication passed in must not refer to an erased entry.
void Impl::withdraw_track(RoomState& room_state, Member& publisher,
                          const TrackPublication& publication) {
  for (auto& [identity, other] : room_state.members) {
    if (identity == publisher.info.identity) {
      continue;
    }
    if (auto it = other.subscriptions.find(publication.sid); it != other.subscriptions.end()) {
      // Holds the track beyond the erase, so that it can be ended and put into the event.
      auto track = it->second;
      other.subscriptions.erase(it);
      track->end();
      emit(other, TrackUnsubscribed{publisher.info.identity, publication, track});
    }
    emit(other, TrackUnpublished{publisher.info.identity, publication});
  }
}

void Impl::set_muted(RoomState& room_state, Member& publisher, const std::string& track_sid,
                     bool muted) {
  auto it = std::ranges::find(publisher.info.tracks, track_sid, &TrackPublication::sid);
  // An unknown track or an unchanged state returns early, with no event and no new version.
  if (it == publisher.info.tracks.end() || it->muted == muted) {
    return;
  }
  it->muted = muted;
  ++publisher.info.version;
  for (auto& [identity, member] : room_state.members) {
    bool local = identity == publisher.info.identity;
    // Built anew for each receiver: the publisher counts as subscribed to its own track, the
    // others by their own subscriptions. The publisher gets the event too, marked as local.
    TrackPublication seen = *it;
    seen.subscribed = local || member.subscriptions.contains(track_sid);
    if (muted) {
      emit(member, TrackMuted{publisher.info.identity, seen, local});
    } else {
      emit(member, TrackUnmuted{publisher.info.identity, seen, local});
    }
  }
}

// Applies the changes and reports just those that had an effect; an empty value deletes its key.
// With a=1 and b=2 stored, the changes a=1, b empty, c=3 and d empty leave a=1 and c=3, and the
// event lists b as empty and c=3.
void Impl::apply_attributes(RoomState& room_state, Member& member, const AttributeMap& changes) {
  AttributeMap changed;
  for (const auto& [key, value] : changes) {
    auto it = member.info.attributes.find(key);
    if (value.empty()) {
      if (it != member.info.attributes.end()) {
        member.info.attributes.erase(it);
        changed[key] = "";
      }
    } else if (it == member.info.attributes.end() || it->second != value) {
      member.info.attributes[key] = value;
      changed[key] = value;
    }
  }
  // Writing the values already there, or deleting absent keys, is silent and leaves the version
  // alone.
  if (changed.empty()) {
    return;
  }
  ++member.info.version;
  // The member itself is among the receivers; the second field tells it that the change is its
  // own. Each event carries both the changes and the full map after them.
  for (auto& [identity, other] : room_state.members) {
    emit(other, AttributesChanged{member.info.identity, identity == member.info.identity, changed,
                                  member.info.attributes});
  }
}

// Serves a client's leave, a removal by the test and a replacement by a duplicate identity. An
// absent identity is ignored.
void Impl::remove_member(RoomState& room_state, const std::string& identity,
                         DisconnectReason reason) {
  auto it = room_state.members.find(identity);
  if (it == room_state.members.end()) {
    return;
  }
  // Takes the member out of the room first, so the loops below reach the others alone and a lookup
  // by its connection already fails. The local copy keeps its tracks and queue alive for the rest
  // of the method.
  Member gone = std::move(it->second);
  room_state.members.erase(it);
  // The others lose the tracks before they hear that the participant left. The list in gone.info
  // stays filled, so ParticipantDisconnected still carries it.
  for (const auto& publication : gone.info.tracks) {
    withdraw_track(room_state, gone, publication);
  }
  for (auto& [other_identity, other] : room_state.members) {
    emit(other, ParticipantDisconnected{gone.info, reason});
  }
  // The leaving member's own subscriptions end without TrackUnsubscribed events; Disconnected
  // stands for them all.
  for (auto& [sid, track] : gone.subscriptions) {
    track->end();
  }
  // Its queue closes after the last two events are in, so Disconnected is the final event that the
  // bus pushes there.
  if (gone.events) {
    gone.events->push(ConnectionStateChanged{ConnectionState::Disconnected});
    gone.events->push(Disconnected{reason});
    gone.events->close();
  }
}

// Hands the packet to each addressed member and then records it, even when nobody received it. No
// destinations means everyone. The sender is skipped even if it is listed: from alice to alice and
// bob, bob alone gets it.
void Impl::deliver(const std::string& room_name, SentPacket packet) {
  RoomState& room_state = room(room_name);
  for (auto& [identity, member] : room_state.members) {
    if (packet.sender && identity == *packet.sender) {
      continue;
    }
    if (!packet.destinations.empty() &&
        std::ranges::find(packet.destinations, identity) == packet.destinations.end()) {
      continue;
    }
    // Counted for members without an engine too, though emit drops their event.
    member.bytes_received += packet.payload.size();
    emit(member, DataReceived{packet.payload, packet.topic, packet.sender, packet.reliable});
  }
  // Moved last, because the loop copies from the packet for each receiver.
  sent.push_back(std::move(packet));
}

// ---- The bus. ------------------------------------------------------------------------

FakeRoomBus::FakeRoomBus()
    : impl_(std::make_unique<Impl>()),
      capture_switches_(std::make_shared<brenthal::CaptureSwitches>()) {}

std::shared_ptr<FakeRoomBus> FakeRoomBus::create() {
  // The constructor is private, so make_shared could not call it; new inside a member function
  // can.
  return std::shared_ptr<FakeRoomBus>(new FakeRoomBus());
}

void FakeRoomBus::add_token(std::string token, FakeIdentity who) {
  std::lock_guard lock(impl_->mutex);
  // Adding a token again replaces its identity for later joins. Members already in a room keep the
  // values that join copied.
  impl_->tokens[std::move(token)] = std::move(who);
}

void FakeRoomBus::script_connect_failure(Error error) {
  std::lock_guard lock(impl_->mutex);
  impl_->connect_failures.push_back(std::move(error));
}

// The delay stays in force for every attempt until it is set again.
void FakeRoomBus::set_connect_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  impl_->connect_delay = delay;
}

void FakeRoomBus::hold_attribute_writes() {
  std::lock_guard lock(impl_->mutex);
  impl_->hold_attribute_writes = true;
}

// Clears the flag and returns without waiting. The held writes poll it every 2 ms, so they are
// applied, and held_attribute_writes falls, shortly after this call.
void FakeRoomBus::release_attribute_writes() {
  std::lock_guard lock(impl_->mutex);
  impl_->hold_attribute_writes = false;
}

int FakeRoomBus::held_attribute_writes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held_attribute_writes;
}

void FakeRoomBus::script_attribute_failure(Error error) {
  std::lock_guard lock(impl_->mutex);
  impl_->attribute_failures.push_back(std::move(error));
}

// Read by an engine's publish_data; packets from inject_data do not use it up.
void FakeRoomBus::script_data_failure(Error error) {
  std::lock_guard lock(impl_->mutex);
  impl_->data_failures.push_back(std::move(error));
}

void FakeRoomBus::script_publish_failure(Error error) {
  std::lock_guard lock(impl_->mutex);
  impl_->publish_failures.push_back(std::move(error));
}

int FakeRoomBus::connect_attempts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connect_attempts;
}

void FakeRoomBus::set_room_sid(const std::string& room, std::optional<std::string> sid) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  room_state.sid = std::move(sid);
  // Clearing the sid is not announced: RoomSidChanged carries a sid, and there is none to send.
  if (room_state.sid) {
    for (auto& [identity, member] : room_state.members) {
      Impl::emit(member, RoomSidChanged{*room_state.sid});
    }
  }
}

void FakeRoomBus::add_participant(const std::string& room, Participant participant) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  if (participant.sid.empty()) {
    participant.sid = impl_->make_sid("PA_");
  }
  // Missing sids are filled in before anything is announced, so the events and the stored record
  // agree. Sids given by the test are kept.
  for (auto& track : participant.tracks) {
    if (track.sid.empty()) {
      track.sid = impl_->make_sid("TR_");
    }
  }
  for (auto& [identity, member] : room_state.members) {
    Impl::emit(member, ParticipantConnected{participant});
  }
  // Copied out because the next lines move the participant into the room, and the loop below still
  // needs its name.
  std::string identity = participant.identity;
  Member& added = room_state.members[identity];
  added.info = std::move(participant);
  // The member is stored by now, so the subscriptions have a publisher to refer to. The others
  // have already seen these tracks inside ParticipantConnected and now also get a TrackPublished
  // for each.
  for (const auto& publication : added.info.tracks) {
    for (auto& [other_identity, other] : room_state.members) {
      if (other_identity != identity) {
        Impl::emit(other, TrackPublished{identity, publication});
        if (other.auto_subscribe) {
          impl_->subscribe(other, added, publication);
        }
      }
    }
  }
}

void FakeRoomBus::remove_participant(const std::string& room, const std::string& identity,
                                     DisconnectReason reason) {
  std::lock_guard lock(impl_->mutex);
  impl_->remove_member(impl_->room(room), identity, reason);
}

void FakeRoomBus::update_attributes(const std::string& room, const std::string& identity,
                                    const AttributeMap& changes) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  if (auto it = room_state.members.find(identity); it != room_state.members.end()) {
    impl_->apply_attributes(room_state, it->second, changes);
  }
}

std::string FakeRoomBus::publish_remote_track(const std::string& room, const std::string& identity,
                                              TrackPublication publication) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  auto it = room_state.members.find(identity);
  if (it == room_state.members.end()) {
    // An empty sid tells the test that nobody with this identity is in the room.
    return {};
  }
  if (publication.sid.empty()) {
    publication.sid = impl_->make_sid("TR_");
  }
  // Stored before it is announced, so a viewer that reacts to the event finds the track in
  // remote_participants().
  it->second.info.tracks.push_back(publication);
  impl_->announce_track(room_state, it->second, publication);
  return publication.sid;
}

void FakeRoomBus::unpublish_remote_track(const std::string& room, const std::string& identity,
                                         const std::string& track_sid) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  auto it = room_state.members.find(identity);
  if (it == room_state.members.end()) {
    return;
  }
  auto& tracks = it->second.info.tracks;
  auto track = std::ranges::find(tracks, track_sid, &TrackPublication::sid);
  if (track == tracks.end()) {
    return;
  }
  // Copied before the erase, which would leave a reference into the list dangling while
  // withdraw_track still reads it.
  TrackPublication publication = *track;
  tracks.erase(track);
  impl_->withdraw_track(room_state, it->second, publication);
}

void FakeRoomBus::set_remote_track_muted(const std::string& room, const std::string& identity,
                                         const std::string& track_sid, bool muted) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  if (auto it = room_state.members.find(identity); it != room_state.members.end()) {
    impl_->set_muted(room_state, it->second, track_sid, muted);
  }
}

void FakeRoomBus::inject_data(const std::string& room, std::optional<std::string> sender,
                              std::vector<uint8_t> payload, std::optional<std::string> topic,
                              std::vector<std::string> destinations) {
  std::lock_guard lock(impl_->mutex);
  // Goes the same way as an engine's packet but without its permission and size checks, and always
  // as reliable. The sender need not be in the room. The packet also appears in sent_packets().
  impl_->deliver(room, SentPacket{room, std::move(sender), std::move(payload), std::move(topic),
                                  std::move(destinations), true});
}

void FakeRoomBus::set_active_speakers(const std::string& room,
                                      std::vector<std::string> identities) {
  std::lock_guard lock(impl_->mutex);
  // Each member gets the list as given; the names are not checked against the room.
  for (auto& [identity, member] : impl_->room(room).members) {
    Impl::emit(member, ActiveSpeakersChanged{identities});
  }
}

void FakeRoomBus::interrupt(const std::string& room, const std::string& identity) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  auto it = room_state.members.find(identity);
  if (it == room_state.members.end()) {
    return;
  }
  // All four events are queued at once under one lock, so no other event of the bus falls between
  // them. The stored connection state and the subscriptions are left alone.
  Impl::emit(it->second, ConnectionStateChanged{ConnectionState::Reconnecting});
  Impl::emit(it->second, Reconnecting{});
  Impl::emit(it->second, ConnectionStateChanged{ConnectionState::Connected});
  Impl::emit(it->second, Reconnected{});
}

void FakeRoomBus::set_stats(const std::string& room, const std::string& identity, RoomStats stats) {
  std::lock_guard lock(impl_->mutex);
  RoomState& room_state = impl_->room(room);
  if (auto it = room_state.members.find(identity); it != room_state.members.end()) {
    // From now on the room's stats() returns this in place of the figures computed from the byte
    // counters.
    it->second.stats = std::move(stats);
  }
}

std::vector<SentPacket> FakeRoomBus::sent_packets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sent;
}

std::optional<Participant> FakeRoomBus::participant(const std::string& room,
                                                    const std::string& identity) const {
  std::lock_guard lock(impl_->mutex);
  // Looks the room up with find, so that asking about an unknown room does not create it.
  auto room_it = impl_->rooms.find(room);
  if (room_it == impl_->rooms.end()) {
    return std::nullopt;
  }
  auto it = room_it->second.members.find(identity);
  if (it == room_it->second.members.end()) {
    return std::nullopt;
  }
  // A snapshot: later changes in the room do not show in it.
  return it->second.info;
}

std::vector<std::string> FakeRoomBus::identities(const std::string& room) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  if (auto room_it = impl_->rooms.find(room); room_it != impl_->rooms.end()) {
    for (const auto& [identity, member] : room_it->second.members) {
      out.push_back(identity);
    }
  }
  return out;
}

std::shared_ptr<FakeRemoteTrack> FakeRoomBus::subscribed_track(const std::string& room,
                                                               const std::string& subscriber,
                                                               const std::string& track_sid) const {
  // Null for an unknown room, an unknown subscriber or a track it is not subscribed to. Otherwise
  // this is the same object that the engine got in TrackSubscribed, so frames pushed into it reach
  // that subscriber alone.
  std::lock_guard lock(impl_->mutex);
  auto room_it = impl_->rooms.find(room);
  if (room_it == impl_->rooms.end()) {
    return nullptr;
  }
  auto it = room_it->second.members.find(subscriber);
  if (it == room_it->second.members.end()) {
    return nullptr;
  }
  auto track = it->second.subscriptions.find(track_sid);
  return track == it->second.subscriptions.end() ? nullptr : track->second;
}

std::vector<std::pair<std::string, TrackPublishOptions>> FakeRoomBus::publishes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->publishes;
}

std::vector<std::pair<std::string, VideoQuality>> FakeRoomBus::quality_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->quality_requests;
}

}  // namespace livekit::testing
