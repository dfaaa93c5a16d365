// What the data channels carry and what the statistics give, as pure
// functions: DataPackets in and out, and transport reports.
#pragma once

#include "platform/livekit/proto/livekit_signal.pb.h"
#include "platform/livekit/room_event.h"
#include "platform/livekit/types.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace livekit {

// The largest data-channel message we read (servers send at most 16 KiB), the
// largest packet we send (the server's hard limit), and the largest
// statistics report we parse.
inline constexpr std::size_t kMaxIncomingPacketBytes = 64 * 1024;
inline constexpr std::size_t kMaxEncodedPacketBytes = 16 * 1024;
inline constexpr std::size_t kMaxStatsJsonBytes = 8 * 1024 * 1024;

// The identity of a participant known by its sid, if we know it.
using IdentityOfSid = std::function<std::optional<std::string>(std::string_view sid)>;

// Reads a DataPacket from a data channel into the room event it means;
// nothing for packets that carry no user data. The sender is the packet's
// identity; a packet that names its sender only by sid (older servers) gets
// that participant's identity, and is dropped when nobody has that sid: only a
// packet that names no sender at all comes from the server.
[[nodiscard]] std::optional<DataReceived> data_received_from_packet(
    std::span<const uint8_t> bytes, bool reliable, const IdentityOfSid& identity_of_sid = {});
// The DataPacket for a user payload.
[[nodiscard]] std::string encode_user_packet(const std::vector<uint8_t>& payload,
                                             const DataPacketOptions& options);
// Transport reports out of libwebrtc's statistics JSON.
[[nodiscard]] std::vector<StatsReport> transport_reports(std::string_view stats_json);

}  // namespace livekit
