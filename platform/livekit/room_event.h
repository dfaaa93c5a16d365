// What a room reports, one value per change, in the order the server told it.
//
// Participants are named by identity (stable across reconnects). Events carry
// copies, so a reader may keep them as long as it likes.
#pragma once

#include "platform/livekit/track.h"
#include "platform/livekit/types.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace livekit {

struct ParticipantConnected {
  Participant participant;
};

struct ParticipantDisconnected {
  Participant participant;
  DisconnectReason reason = DisconnectReason::UnknownReason;
};

struct TrackPublished {
  std::string identity;
  TrackPublication publication;
};

struct TrackUnpublished {
  std::string identity;
  TrackPublication publication;
};

struct TrackSubscribed {
  std::string identity;
  TrackPublication publication;
  std::shared_ptr<RemoteTrack> track;
};

struct TrackUnsubscribed {
  std::string identity;
  TrackPublication publication;
  std::shared_ptr<RemoteTrack> track;
};

struct TrackSubscriptionFailed {
  std::string identity;
  std::string track_sid;
  std::string error;
};

// A publication's muted flag changed; `local` for our own tracks.
struct TrackMuted {
  std::string identity;
  TrackPublication publication;
  bool local = false;
};

struct TrackUnmuted {
  std::string identity;
  TrackPublication publication;
  bool local = false;
};

struct LocalTrackPublished {
  TrackPublication publication;
  std::shared_ptr<LocalTrack> track;
};

struct LocalTrackUnpublished {
  TrackPublication publication;
};

// One of our tracks got its first subscriber.
struct LocalTrackSubscribed {
  TrackPublication publication;
  std::shared_ptr<LocalTrack> track;
};

// `changed` holds the keys that changed, a removed key with value "".
struct AttributesChanged {
  std::string identity;
  bool local = false;
  AttributeMap changed;
  AttributeMap attributes;
};

struct ParticipantNameChanged {
  std::string identity;
  bool local = false;
  std::string name;
};

// A data packet. No sender: the server sent it on behalf of the service.
struct DataReceived {
  std::vector<uint8_t> payload;
  std::optional<std::string> topic;
  std::optional<std::string> sender;
  bool reliable = true;
};

// Identities of the active speakers, loudest first, ours included.
struct ActiveSpeakersChanged {
  std::vector<std::string> identities;
};

struct ConnectionQualityChanged {
  std::string identity;
  ConnectionQuality quality = ConnectionQuality::Good;
};

struct ConnectionStateChanged {
  ConnectionState state = ConnectionState::Disconnected;
};

struct Reconnecting {};
struct Reconnected {};

struct RoomSidChanged {
  std::string sid;
};

// The last event of a room.
struct Disconnected {
  DisconnectReason reason = DisconnectReason::UnknownReason;
};

using RoomEvent =
    std::variant<ParticipantConnected, ParticipantDisconnected, TrackPublished, TrackUnpublished,
                 TrackSubscribed, TrackUnsubscribed, TrackSubscriptionFailed, TrackMuted,
                 TrackUnmuted, LocalTrackPublished, LocalTrackUnpublished, LocalTrackSubscribed,
                 AttributesChanged, ParticipantNameChanged, DataReceived, ActiveSpeakersChanged,
                 ConnectionQualityChanged, ConnectionStateChanged, Reconnecting, Reconnected,
                 RoomSidChanged, Disconnected>;

// A room's events, read by one coroutine. Ends (std::nullopt) after
// Disconnected. Holds at most kMaxQueuedRoomEvents unread events; beyond that
// the oldest are dropped with a warning.
using RoomEvents = AsyncQueue<RoomEvent>;
inline constexpr std::size_t kMaxQueuedRoomEvents = 4096;

}  // namespace livekit
