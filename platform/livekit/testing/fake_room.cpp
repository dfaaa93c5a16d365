// The engine-facing side of the fake: Room, LocalParticipant and connector.
#include "platform/livekit/testing/fake_room.h"

#include "brenthal/src/audio/capture_switches.h"
#include "platform/livekit/testing/fake_room_state.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace livekit::testing {

namespace asio = boost::asio;
using Impl = FakeRoomBus::Impl;

namespace {

// Removes the front entry as it returns it, so a scripted failure hits one request and the next
// request meets the one behind it. An empty script means the request goes on. The scripts belong
// to the bus, so callers hold Impl::mutex.
std::optional<Error> take(std::deque<Error>& script) {
  if (script.empty()) {
    return std::nullopt;
  }
  Error error = std::move(script.front());
  script.pop_front();
  return error;
}

// `me` when it may go ahead with a request; otherwise why not: the room has closed, the next
// failure of `script`, or `refusal` when it lacks `permission`.
Result<FakeRoomBus::Member*> may_go_ahead(FakeRoomBus::Member* me, std::deque<Error>& script,
                                          bool FakeRoomBus::Member::*permission,
                                          std::string_view refusal) {
  // The order of the checks decides what a script loses. A request on a closed room leaves the
  // script untouched, while one that lacks the permission still uses up a scripted failure,
  // because the script is read first.
  if (!me) {
    return std::unexpected(closed_room_error());
  }
  if (auto error = take(script)) {
    return std::unexpected(std::move(*error));
  }
  if (!(me->*permission)) {
    return make_error(ErrorKind::NotAllowed, std::string(refusal));
  }
  return me;
}

}  // namespace

// FakeRoom holds its participant by value and the participant refers back to its room, so one name
// has to be declared early. The participant's methods are defined below FakeRoom, where they can
// use it.
class FakeRoom;

// Holds no participant data of its own. Each call locks the bus, looks the member up again through
// the room and works on what it finds, so a connection that was removed or replaced shows at the
// next call: getters return empty values and requests fail with the closed-room error.
class FakeLocalParticipant final : public LocalParticipant {
 public:
  explicit FakeLocalParticipant(FakeRoom& room) : room_(room) {}

  std::string identity() const override;
  std::string sid() const override;
  std::string name() const override;
  AttributeMap attributes() const override;
  std::vector<TrackPublication> tracks() const override;
  asio::awaitable<Result<void>> set_attributes(AttributeMap changes,
                                               std::chrono::milliseconds timeout) override;
  asio::awaitable<Result<void>> publish_data(std::vector<uint8_t> payload,
                                             DataPacketOptions options) override;
  asio::awaitable<Result<TrackPublication>> publish_track(std::shared_ptr<LocalTrack> track,
                                                          TrackPublishOptions options) override;
  asio::awaitable<Result<void>> unpublish_track(std::string track_sid) override;
  Result<void> set_track_muted(std::string_view track_sid, bool muted) override;

 private:
  // The room owns this object as a member, so the reference holds for as long as the object does.
  FakeRoom& room_;
};

// A handle on one connection: it stores the room name, the identity and the connection number, and
// finds the live member in the bus by all three. The state itself stays in the bus, where the test
// and the other engines change it.
class FakeRoom final : public Room {
 public:
  FakeRoom(std::shared_ptr<FakeRoomBus> bus, std::string room, std::string identity,
           uint64_t connection)
      : bus_(std::move(bus)),
        room_(std::move(room)),
        identity_(std::move(identity)),
        connection_(connection),
        local_(*this) {}
  // Dropping the handle takes the participant out of the room just as close() does. After a close,
  // leave() finds no member and does nothing.
  ~FakeRoom() override { leave(); }

  std::string name() const override { return room_; }
  // Uses find, not Impl::room(), so that asking does not create a room. The answer depends on the
  // room alone, so it is still given after this connection has left.
  std::optional<std::string> sid() const override {
    std::lock_guard lock(impl().mutex);
    auto it = impl().rooms.find(room_);
    return it == impl().rooms.end() ? std::nullopt : it->second.sid;
  }
  ConnectionState connection_state() const override {
    std::lock_guard lock(impl().mutex);
    const auto* member = self();
    // No member means that this connection left, was removed, or was pushed out by a newer one
    // with the same identity.
    return member ? member->state : ConnectionState::Disconnected;
  }
  LocalParticipant& local_participant() override { return local_; }

  std::map<std::string, Participant> remote_participants() const override {
    std::lock_guard lock(impl().mutex);
    std::map<std::string, Participant> out;
    const auto* me = self();
    auto room_it = impl().rooms.find(room_);
    if (!me || room_it == impl().rooms.end()) {
      return out;
    }
    for (const auto& [identity, member] : room_it->second.members) {
      if (identity == identity_) {
        continue;
      }
      // The bus keeps one record per track, but being subscribed differs from viewer to viewer.
      // The flag is therefore set on a copy, from this member's own subscriptions.
      Participant seen = member.info;
      for (auto& track : seen.tracks) {
        track.subscribed = me->subscriptions.contains(track.sid);
      }
      out.emplace(identity, std::move(seen));
    }
    return out;
  }

  Result<void> set_subscribed(std::string_view track_sid, bool subscribed) override {
    std::lock_guard lock(impl().mutex);
    auto* me = self();
    if (!me) {
      return std::unexpected(closed_room_error());
    }
    // self() was found, so the room exists and the index creates nothing. The caller's own tracks
    // are passed over, so their sids end in the "no such remote track" error.
    for (auto& [identity, publisher] : impl().rooms[room_].members) {
      const TrackPublication* publication = publisher.info.track(track_sid);
      if (identity == identity_ || !publication) {
        continue;
      }
      auto it = me->subscriptions.find(publication->sid);
      if (subscribed) {
        // Does nothing when the subscription is already there, so asking twice succeeds without a
        // second event.
        impl().subscribe(*me, publisher, *publication);
      } else if (it != me->subscriptions.end()) {
        // Keeps the track alive past the erase, since the event below hands it to the engine. It
        // has already ended when the event is queued.
        auto track = it->second;
        me->subscriptions.erase(it);
        track->end();
        Impl::emit(*me, TrackUnsubscribed{identity, *publication, track});
      }
      return {};
    }
    return make_error(ErrorKind::InvalidArgument, "no such remote track");
  }

  // Records the request for the test to read and changes nothing else. The sid is not compared
  // with the room's tracks, so an unknown one succeeds too.
  Result<void> set_video_quality(std::string_view track_sid, VideoQuality quality) override {
    std::lock_guard lock(impl().mutex);
    if (!self()) {
      return std::unexpected(closed_room_error());
    }
    impl().quality_requests.emplace_back(std::string(track_sid), quality);
    return {};
  }

  Result<std::shared_ptr<LocalTrack>> create_audio_track(std::string name) override {
    return std::make_shared<FakeLocalTrack>(TrackKind::Audio, std::move(name));
  }
  // The source is checked for null and then left out: the fake track gets just its kind and name.
  Result<std::shared_ptr<LocalTrack>> create_audio_track(
      std::string name, std::shared_ptr<AudioSource> source) override {
    if (!source) {
      return make_error(ErrorKind::InvalidArgument, "no audio source for the track");
    }
    return std::make_shared<FakeLocalTrack>(TrackKind::Audio, std::move(name));
  }
  Result<std::shared_ptr<LocalTrack>> create_video_track(
      std::string name, std::shared_ptr<VideoSource> source) override {
    if (!source) {
      return make_error(ErrorKind::InvalidArgument, "no video source for the track");
    }
    // The dimensions are read once, here. publish_track later asks the track for the width and
    // height it announces.
    return std::make_shared<FakeLocalTrack>(TrackKind::Video, std::move(name),
                                            source->dimensions());
  }

  asio::awaitable<Result<RoomStats>> stats() override {
    std::lock_guard lock(impl().mutex);
    const auto* me = self();
    if (!me) {
      co_return std::unexpected(closed_room_error());
    }
    // Stats set by the test replace the computed ones entirely. Otherwise the report has one
    // transport entry per direction, built from the byte counters: after sending one packet of 10
    // bytes and receiving none, the publisher entry carries 10 and the subscriber entry 0.
    if (me->stats) {
      co_return *me->stats;
    }
    RoomStats stats;
    stats.publisher.push_back({"transport", "T-pub", me->bytes_sent, 0, ""});
    stats.subscriber.push_back({"transport", "T-sub", 0, me->bytes_received, ""});
    co_return stats;
  }

  // An awaitable starts when it is awaited, so the room is left at that point and not when close()
  // is called.
  asio::awaitable<void> close() override {
    leave();
    co_return;
  }

  // Everything below runs under Impl::mutex.
  Impl& impl() const { return *bus_->impl_; }
  // Null once this connection is no longer the identity's current one. The pointer is good while
  // the mutex is held; after that another thread may remove the member.
  FakeRoomBus::Member* self() const { return impl().engine_member(room_, identity_, connection_); }
  FakeRoomBus::RoomState& room_state() const { return impl().room(room_); }
  const std::string& room_name() const { return room_; }

 private:
  void leave() {
    std::lock_guard lock(impl().mutex);
    // The check protects a successor. If connection 4 was replaced by connection 5 of the same
    // identity, the late destructor of 4 gets null here and leaves the member of 5 in place.
    if (self()) {
      impl().remove_member(room_state(), identity_, DisconnectReason::ClientInitiated);
    }
  }

  // Shared ownership keeps the bus alive until the last handle is gone; the destructor still needs
  // it to leave the room.
  const std::shared_ptr<FakeRoomBus> bus_;
  const std::string room_;
  const std::string identity_;
  // Tells this connection from an earlier or later one with the same identity in the same room.
  const uint64_t connection_;
  FakeLocalParticipant local_;
};

// ---- Local participant. ----------------------------------------------------------------

std::string FakeLocalParticipant::identity() const {
  std::lock_guard lock(room_.impl().mutex);
  const auto* me = room_.self();
  return me ? me->info.identity : std::string();
}

std::string FakeLocalParticipant::sid() const {
  std::lock_guard lock(room_.impl().mutex);
  const auto* me = room_.self();
  return me ? me->info.sid : std::string();
}

std::string FakeLocalParticipant::name() const {
  std::lock_guard lock(room_.impl().mutex);
  const auto* me = room_.self();
  return me ? me->info.name : std::string();
}

AttributeMap FakeLocalParticipant::attributes() const {
  std::lock_guard lock(room_.impl().mutex);
  const auto* me = room_.self();
  return me ? me->info.attributes : AttributeMap();
}

std::vector<TrackPublication> FakeLocalParticipant::tracks() const {
  std::lock_guard lock(room_.impl().mutex);
  const auto* me = room_.self();
  return me ? me->info.tracks : std::vector<TrackPublication>();
}

// Waits while the test holds attribute writes, then checks and applies the change under one lock.
// The timeout is ignored, so a held write waits until it is released. The coroutine refers to its
// room across the waits, so the room must outlive it.
asio::awaitable<Result<void>> FakeLocalParticipant::set_attributes(
    AttributeMap changes, std::chrono::milliseconds /*timeout*/) {
  auto executor = co_await asio::this_coro::executor;
  auto& impl = room_.impl();
  // Makes a write count once in held_attribute_writes, however many times it goes round the loop.
  bool counted = false;
  while (true) {
    {
      // The inner scope releases the mutex before the wait below. Holding it there would block the
      // very call that releases the writes.
      std::lock_guard lock(impl.mutex);
      if (!impl.hold_attribute_writes) {
        // Counts the write out under the same lock that saw the hold end, so the counter and the
        // flag agree for other readers.
        if (counted) --impl.held_attribute_writes;
        break;
      }
      if (!counted) ++impl.held_attribute_writes;
      counted = true;
    }
    asio::steady_timer timer(executor, std::chrono::milliseconds(2));
    co_await timer.async_wait(asio::use_awaitable);
  }
  // The mutex was free between the loop and this line, so the member is looked up here and not
  // before the wait: the room may have closed in the meantime.
  std::lock_guard lock(impl.mutex);
  auto allowed =
      may_go_ahead(room_.self(), impl.attribute_failures,
                   &FakeRoomBus::Member::can_update_attributes, "not allowed to update attributes");
  if (!allowed) {
    co_return std::unexpected(std::move(allowed.error()));
  }
  auto* me = *allowed;
  // The limit applies to the old and new attributes together, so it is measured on a merged copy.
  // A change that goes over it leaves the member as it was.
  AttributeMap merged = me->info.attributes;
  for (const auto& [key, value] : changes) {
    merged[key] = value;
  }
  if (attribute_bytes(merged) > kMaxAttributeBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "attributes too large");
  }
  // Passes the changes and not the merged map, because apply_attributes works out from them what
  // really changed and treats an empty value as a deletion.
  room_.impl().apply_attributes(room_.room_state(), *me, changes);
  co_return Result<void>{};
}

asio::awaitable<Result<void>> FakeLocalParticipant::publish_data(std::vector<uint8_t> payload,
                                                                 DataPacketOptions options) {
  std::lock_guard lock(room_.impl().mutex);
  auto allowed = may_go_ahead(room_.self(), room_.impl().data_failures,
                              &FakeRoomBus::Member::can_publish_data, "not allowed to send data");
  if (!allowed) {
    co_return std::unexpected(std::move(allowed.error()));
  }
  auto* me = *allowed;
  if (payload.size() > kMaxDataPacketBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "data packet too large");
  }
  // Counted once per packet, whatever the number of receivers, and before the payload is moved
  // away below.
  me->bytes_sent += payload.size();
  room_.impl().deliver(
      room_.room_name(),
      SentPacket{room_.room_name(), me->info.identity, std::move(payload), std::move(options.topic),
                 std::move(options.destination_identities), options.reliable});
  co_return Result<void>{};
}

asio::awaitable<Result<TrackPublication>> FakeLocalParticipant::publish_track(
    std::shared_ptr<LocalTrack> track, TrackPublishOptions options) {
  std::lock_guard lock(room_.impl().mutex);
  auto* me = room_.self();
  if (!me) {
    co_return std::unexpected(closed_room_error());
  }
  if (!track) {
    co_return make_error(ErrorKind::InvalidArgument, "no track to publish");
  }
  // Comes after the checks for a closed room and a null track, so neither of those uses up a
  // scripted failure.
  if (auto error = take(room_.impl().publish_failures)) {
    co_return std::unexpected(std::move(*error));
  }
  TrackPublication publication;
  publication.sid = room_.impl().make_sid("TR_");
  publication.name = track->name();
  publication.kind = track->kind();
  publication.source = options.source;
  publication.mime_type = track->kind() == TrackKind::Audio ? "audio/opus" : "video/vp8";
  publication.width = track->dimensions().width;
  publication.height = track->dimensions().height;
  // Both records must be in place before announce_track. With an auto-subscribing peer it goes
  // straight on to subscribe, which looks in local_tracks for the object to put into
  // LocalTrackSubscribed.
  me->info.tracks.push_back(publication);
  me->local_tracks[publication.sid] = track;
  room_.impl().publishes.emplace_back(publication.sid, options);
  ++me->info.version;
  // Queued before the announcement, so the publisher hears that its track is published before it
  // hears that someone subscribed to it.
  Impl::emit(*me, LocalTrackPublished{publication, track});
  room_.impl().announce_track(room_.room_state(), *me, publication);
  co_return publication;
}

asio::awaitable<Result<void>> FakeLocalParticipant::unpublish_track(std::string track_sid) {
  std::lock_guard lock(room_.impl().mutex);
  auto* me = room_.self();
  if (!me) {
    co_return std::unexpected(closed_room_error());
  }
  auto it = std::ranges::find(me->info.tracks, track_sid, &TrackPublication::sid);
  if (it == me->info.tracks.end()) {
    co_return make_error(ErrorKind::InvalidArgument, "no such local track");
  }
  // A copy, because the erase destroys the entry and both the event and withdraw_track still need
  // it.
  TrackPublication publication = *it;
  me->info.tracks.erase(it);
  me->local_tracks.erase(track_sid);
  me->tracks_with_subscribers.erase(track_sid);
  ++me->info.version;
  Impl::emit(*me, LocalTrackUnpublished{publication});
  room_.impl().withdraw_track(room_.room_state(), *me, publication);
  co_return Result<void>{};
}

Result<void> FakeLocalParticipant::set_track_muted(std::string_view track_sid, bool muted) {
  std::lock_guard lock(room_.impl().mutex);
  auto* me = room_.self();
  if (!me) {
    return std::unexpected(closed_room_error());
  }
  auto local = me->local_tracks.find(std::string(track_sid));
  if (local == me->local_tracks.end()) {
    return make_error(ErrorKind::InvalidArgument, "no such local track");
  }
  // Runs even when the mute state stays the same; set_muted then returns without an event.
  local->second->set_enabled(!muted);
  room_.impl().set_muted(room_.room_state(), *me, local->first, muted);
  return {};
}

// ---- Connecting. ------------------------------------------------------------------------

Result<Connection> Impl::join(const std::string& token, const RoomOptions& options,
                              const asio::any_io_executor& executor,
                              const std::shared_ptr<FakeRoomBus>& bus) {
  std::lock_guard lock(mutex);
  // Counts every try, including those that fail below, so the retries of one connect() each add
  // one.
  ++connect_attempts;
  // Read before the token is looked at, so a join with an unknown token also uses up a scripted
  // failure.
  if (auto error = take(connect_failures)) {
    return std::unexpected(std::move(*error));
  }
  auto who = tokens.find(token);
  if (who == tokens.end()) {
    return make_error(ErrorKind::Refused, "the server refused the join (status 401)", 401);
  }
  const FakeIdentity& identity = who->second;
  RoomState& room_state = room(identity.room);
  // A second connection with the same identity pushes the first one out.
  remove_member(room_state, identity.identity, DisconnectReason::DuplicateIdentity);

  Member joined;
  joined.info.sid = make_sid("PA_");
  joined.info.identity = identity.identity;
  joined.info.name = identity.name;
  joined.info.attributes = identity.attributes;
  // The member and the returned Connection share this queue: the bus pushes into it and the engine
  // reads from it. It is bounded by kMaxQueuedRoomEvents.
  joined.events = std::make_shared<RoomEvents>(executor, kMaxQueuedRoomEvents);
  joined.connection = next_connection++;
  joined.auto_subscribe = options.auto_subscribe;
  joined.can_update_attributes = identity.can_update_attributes;
  joined.can_publish_data = identity.can_publish_data;
  // Runs before the newcomer is stored, so it gets no event about itself.
  for (auto& [other_identity, other] : room_state.members) {
    emit(other, ParticipantConnected{joined.info});
  }
  Member& me = room_state.members[identity.identity] = std::move(joined);
  // Tracks that were there before the join arrive as TrackSubscribed events, already queued when
  // the caller receives the Connection. No ParticipantConnected or TrackPublished is made for
  // them; remote_participants() lists who was there.
  if (me.auto_subscribe) {
    for (auto& [other_identity, other] : room_state.members) {
      if (other_identity == identity.identity) {
        continue;
      }
      for (const auto& publication : other.info.tracks) {
        subscribe(me, other, publication);
      }
    }
  }
  auto handle = std::make_shared<FakeRoom>(bus, identity.room, identity.identity, me.connection);
  return Connection{std::move(handle), me.events};
}

// Turns one connect() into a series of joins. With join_retries at 2 and two scripted failures
// that are not auth refusals, the first two attempts take the failures, the third joins, and
// connect_attempts grows by 3.
class FakeConnector final : public RoomConnector {
 public:
  explicit FakeConnector(std::shared_ptr<FakeRoomBus> bus) : bus_(std::move(bus)) {}

  asio::awaitable<Result<Connection>> connect(std::string /*url*/, std::string token,
                                              RoomOptions options) override {
    auto executor = co_await asio::this_coro::executor;
    // A negative retry count is treated as zero, so there is always a first attempt.
    const int attempts = 1 + std::max(0, options.join_retries);
    Error last;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
      std::chrono::milliseconds delay;
      {
        // Copies the delay and lets go of the mutex before waiting. It is read again for each
        // attempt, so a change made during the retries takes effect at the next one.
        std::lock_guard lock(bus_->impl_->mutex);
        delay = bus_->impl_->connect_delay;
      }
      if (delay.count() > 0) {
        asio::steady_timer timer(executor, delay);
        co_await timer.async_wait(asio::use_awaitable);
      }
      auto joined = bus_->impl_->join(token, options, executor, bus_);
      if (joined) {
        co_return joined;
      }
      last = std::move(joined.error());
      // Trying again with the same token would not help, so an auth refusal ends the loop at once,
      // whatever retries are left.
      if (last.is_auth_refusal()) {
        break;
      }
    }
    co_return std::unexpected(std::move(last));
  }

  std::shared_ptr<brenthal::CaptureSwitches> capture_switches() override {
    return bus_->capture_switches();
  }

 private:
  const std::shared_ptr<FakeRoomBus> bus_;
};

// shared_from_this needs a bus that a shared_ptr already owns. create() is the way to get one, as
// the constructor is private.
std::unique_ptr<RoomConnector> FakeRoomBus::connector() {
  return std::make_unique<FakeConnector>(shared_from_this());
}

}  // namespace livekit::testing
