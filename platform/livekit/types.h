// Plain values the room client hands out: participants, track publications,
// options, statistics. Copies, never live views: reading them takes no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace livekit {

enum class TrackKind { Audio, Video, Data };

enum class TrackSource { Unknown, Camera, Microphone, ScreenShare, ScreenShareAudio };

enum class ConnectionState { Disconnected, Connecting, Connected, Reconnecting };

enum class VideoQuality { Low, Medium, High, Off };

enum class ConnectionQuality { Poor, Good, Excellent, Lost };

// The media server's reasons for a disconnection, with the server's numbers.
enum class DisconnectReason {
  UnknownReason = 0,
  ClientInitiated = 1,
  DuplicateIdentity = 2,
  ServerShutdown = 3,
  ParticipantRemoved = 4,
  RoomDeleted = 5,
  StateMismatch = 6,
  JoinFailure = 7,
  Migration = 8,
  SignalClose = 9,
  RoomClosed = 10,
  UserUnavailable = 11,
  UserRejected = 12,
  SipTrunkFailure = 13,
  ConnectionTimeout = 14,
  MediaFailure = 15,
  AgentError = 16,
};

// The reason's name as the protocol spells it ("ClientInitiated", ...).
[[nodiscard]] std::string_view disconnect_reason_name(DisconnectReason reason);
// The reason for a number from the wire; unknown numbers are UnknownReason.
[[nodiscard]] DisconnectReason disconnect_reason_from_wire(int value);

using AttributeMap = std::map<std::string, std::string>;

// The bytes of every key and value, the size the server's attribute limit counts.
[[nodiscard]] std::size_t attribute_bytes(const AttributeMap& attributes);

// The size of a video track in pixels; 0 x 0 when unknown (and for audio).
struct VideoDimensions {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const VideoDimensions&, const VideoDimensions&) = default;
};

struct TrackPublication {
  std::string sid{};  // server track id ("TR_...")
  std::string name{};
  TrackKind kind = TrackKind::Audio;
  TrackSource source = TrackSource::Unknown;
  bool muted = false;
  bool simulcast = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string mime_type{};
  // Remote publications: whether we asked for this track's media.
  bool subscribed = false;
};

// A participant as last announced by the server. Keyed by identity: the sid
// changes after a full reconnect.
struct Participant {
  std::string sid{};
  std::string identity{};
  std::string name{};
  std::string metadata{};
  AttributeMap attributes{};
  std::vector<TrackPublication> tracks{};
  uint32_t version = 0;

  [[nodiscard]] const TrackPublication* track(std::string_view sid) const;
};

struct IceServer {
  std::vector<std::string> urls{};
  std::string username{};
  std::string credential{};
};

struct RoomOptions {
  bool auto_subscribe = true;
  bool adaptive_stream = false;
  // Our own ICE servers, used beside the ones the server sends.
  std::vector<IceServer> ice_servers{};
  // Extra connection attempts after the first; a refused token ends them.
  int join_retries = 3;
};

struct DataPacketOptions {
  bool reliable = true;
  std::optional<std::string> topic{};
  // Empty: everyone in the room.
  std::vector<std::string> destination_identities{};
};

// The most a published video track may send.
struct VideoEncodingLimit {
  int32_t max_bitrate_bps = 0;
  double max_framerate = 0;
  friend bool operator==(const VideoEncodingLimit&, const VideoEncodingLimit&) = default;
};

// What a video track gives up first under load: its frame rate or its resolution.
enum class DegradationPreference { MaintainFramerate, MaintainResolution, Balanced };

struct TrackPublishOptions {
  TrackSource source = TrackSource::Unknown;
  // Video only; none: the media engine's own limits.
  std::optional<VideoEncodingLimit> video_encoding{};
  // Video only; none: the media engine's own choice.
  std::optional<DegradationPreference> degradation_preference{};
};

// One statistics report in the W3C shape; only what callers read.
struct StatsReport {
  std::string type{};  // "transport", ...
  std::string id{};
  std::optional<uint64_t> bytes_sent{};
  std::optional<uint64_t> bytes_received{};
  std::string local_certificate_id{};
};

struct RoomStats {
  std::vector<StatsReport> publisher{};
  std::vector<StatsReport> subscriber{};
};

// Sizes we accept from outside, and the server's own limits.
inline constexpr std::size_t kMaxDataPacketBytes = 15 * 1024;
inline constexpr std::size_t kMaxAttributeBytes = 64 * 1024;
inline constexpr std::chrono::seconds kDefaultRequestTimeout{5};

}  // namespace livekit
