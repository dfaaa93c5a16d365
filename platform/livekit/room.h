// The room-client seam: connect to a room on the media server, follow its
// participants and tracks, publish our own, send data and set attributes.
//
// Usage:
//   Result<Connection> c = co_await connector.connect(url, token, RoomOptions{});
//   while (auto event = co_await c->events->next()) { ... }  // ends after Disconnected
//   co_await c->room->local_participant().set_attributes({{"orvix.away", "1"}});
//   co_await c->room->close();
//
// RoomClient (room_client.h) talks to a real server; FakeRoomBus
// (testing/fake_room.h) connects rooms in memory. A Room is shared: the caller
// and its tasks hold it by shared_ptr; the last reference closes it. Every
// method is thread-safe. Plain getters and the fire-and-forget calls return at
// once; coroutines resume on the caller's executor.
#pragma once

#include "platform/livekit/audio_source.h"
#include "platform/livekit/error.h"
#include "platform/livekit/platform_audio.h"
#include "platform/livekit/room_event.h"
#include "platform/livekit/track.h"
#include "platform/livekit/types.h"
#include "platform/livekit/video_source.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace livekit {

class LocalParticipant {
 public:
  virtual ~LocalParticipant() = default;

  [[nodiscard]] virtual std::string identity() const = 0;
  [[nodiscard]] virtual std::string sid() const = 0;
  [[nodiscard]] virtual std::string name() const = 0;
  [[nodiscard]] virtual AttributeMap attributes() const = 0;
  [[nodiscard]] virtual std::vector<TrackPublication> tracks() const = 0;

  // Sets the given keys (others are kept; "" removes a key) and waits for the
  // server to confirm, at most `timeout`: a time-out fails with "request
  // timeout", a refusal with the server's message.
  [[nodiscard]] virtual boost::asio::awaitable<Result<void>> set_attributes(
      AttributeMap changes, std::chrono::milliseconds timeout = kDefaultRequestTimeout) = 0;

  // Sends one data packet (at most kMaxDataPacketBytes of payload).
  [[nodiscard]] virtual boost::asio::awaitable<Result<void>> publish_data(
      std::vector<uint8_t> payload, DataPacketOptions options) = 0;

  // Publishes a track and waits until the server has accepted it.
  [[nodiscard]] virtual boost::asio::awaitable<Result<TrackPublication>> publish_track(
      std::shared_ptr<LocalTrack> track, TrackPublishOptions options) = 0;
  [[nodiscard]] virtual boost::asio::awaitable<Result<void>> unpublish_track(
      std::string track_sid) = 0;

  // Mutes or unmutes one of our published tracks: the media stops or starts at
  // once and the server is told in the background. Nothing happens when the
  // track already has that state.
  [[nodiscard]] virtual Result<void> set_track_muted(std::string_view track_sid, bool muted) = 0;
};

class Room {
 public:
  virtual ~Room() = default;

  [[nodiscard]] virtual std::string name() const = 0;
  // The room instance's sid, once the server has sent it.
  [[nodiscard]] virtual std::optional<std::string> sid() const = 0;
  [[nodiscard]] virtual ConnectionState connection_state() const = 0;

  [[nodiscard]] virtual LocalParticipant& local_participant() = 0;
  // Remote participants by identity, as announced so far.
  [[nodiscard]] virtual std::map<std::string, Participant> remote_participants() const = 0;

  // Asks for (or stops) a remote track's media. Fire and forget.
  [[nodiscard]] virtual Result<void> set_subscribed(std::string_view track_sid,
                                                    bool subscribed) = 0;
  // Picks the layer of a simulcast video track. Fire and forget.
  [[nodiscard]] virtual Result<void> set_video_quality(std::string_view track_sid,
                                                       VideoQuality quality) = 0;

  // A local audio track on the microphone of the media bridge's audio device,
  // muted or not as the caller switches it; publish it through
  // local_participant().
  // The default makes no track (for rooms without media).
  [[nodiscard]] virtual Result<std::shared_ptr<LocalTrack>> create_audio_track(
      std::string /*name*/) {
    return make_error(ErrorKind::Internal, "this room makes no tracks");
  }

  // A local audio track that sends what the caller pushes into `source` (which the track
  // keeps) instead of the microphone: a tone, a file, decoded speech. Publish it through
  // local_participant(). The default makes no track (for rooms without media).
  [[nodiscard]] virtual Result<std::shared_ptr<LocalTrack>> create_audio_track(
      std::string /*name*/, std::shared_ptr<AudioSource> /*source*/) {
    return make_error(ErrorKind::Internal, "this room makes no tracks");
  }

  // A local video track that sends what the caller pushes into `source`
  // (which the track keeps); publish it through local_participant(). Its
  // size is announced from the source's.
  // The default makes no track (for rooms without media).
  [[nodiscard]] virtual Result<std::shared_ptr<LocalTrack>> create_video_track(
      std::string /*name*/, std::shared_ptr<VideoSource> /*source*/) {
    return make_error(ErrorKind::Internal, "this room makes no tracks");
  }

  // Statistics of the publishing and the subscribing connection.
  [[nodiscard]] virtual boost::asio::awaitable<Result<RoomStats>> stats() = 0;

  // Leaves the room (reason ClientInitiated) and releases its connections.
  // The event stream ends after a Disconnected event. Idempotent.
  virtual boost::asio::awaitable<void> close() = 0;
};

struct Connection {
  std::shared_ptr<Room> room;
  std::shared_ptr<RoomEvents> events;
};

class RoomConnector {
 public:
  virtual ~RoomConnector() = default;

  // Joins the room the token names on the server at `url`. Makes up to
  // 1 + options.join_retries attempts and stops early when the token is
  // refused. The room's events are read on the caller's executor.
  [[nodiscard]] virtual boost::asio::awaitable<Result<Connection>> connect(std::string url,
                                                                           std::string token,
                                                                           RoomOptions options) = 0;

  // The computer's microphone and speakers for the calls of this connector, held while the
  // result lives (platform_audio.h). The default is no device at all (rooms without media).
  [[nodiscard]] virtual Result<std::shared_ptr<PlatformAudio>> open_platform_audio() {
    return null_platform_audio();
  }

  // The switches and listeners of the microphone path of this connector's calls (brenthal's
  // capture_switches.h); never null. Asked for once a call has its microphone track. The
  // default is switches of their own that no device reads (rooms without media).
  [[nodiscard]] virtual std::shared_ptr<brenthal::CaptureSwitches> capture_switches();
};

}  // namespace livekit
