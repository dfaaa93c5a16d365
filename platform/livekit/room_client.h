// The real room client: joins rooms on a media server over its signalling
// protocol.
//
// Usage:
//   livekit::RoomClient client({.version = "0.1.0"});
//   auto connection = co_await client.connect(url, token, livekit::RoomOptions{});
//
// Stateless apart from its settings: each connect() makes a room of its own,
// whose work runs on a strand over the caller's executor. See room.h for the
// Room it hands out. Failed attempts are logged with their number; the token
// never is.
#pragma once

#include "platform/livekit/room.h"

#include <chrono>
#include <string>

namespace livekit {

struct RoomClientSettings {
  // Our version, sent in the join query.
  std::string version = "0.1.0";
  std::chrono::milliseconds connect_timeout{10000};
  // How long one of the server's seconds lasts (ping interval and time-out);
  // tests shorten it.
  std::chrono::milliseconds protocol_second{1000};
  // Waits for a server answer to add_track and similar requests.
  std::chrono::milliseconds request_timeout{10000};
  // Pause between two connection attempts.
  std::chrono::milliseconds retry_delay{500};
};

class RoomClient final : public RoomConnector {
 public:
  explicit RoomClient(RoomClientSettings settings = {}) : settings_(std::move(settings)) {}

  [[nodiscard]] boost::asio::awaitable<Result<Connection>> connect(std::string url,
                                                                   std::string token,
                                                                   RoomOptions options) override;
  // The media bridge's device (PulseAudio).
  [[nodiscard]] Result<std::shared_ptr<PlatformAudio>> open_platform_audio() override {
    return open_bridge_platform_audio();
  }
  // The media bridge's, shared by every call of the process.
  [[nodiscard]] std::shared_ptr<brenthal::CaptureSwitches> capture_switches() override {
    return bridge_capture_switches();
  }

 private:
  const RoomClientSettings settings_;
};

}  // namespace livekit
