/*
 * Translates between what the media connection carries and the room's own types: a received
 * DataPacket becomes a DataReceived event, an outgoing payload becomes a serialized DataPacket,
 * and statistics JSON becomes a list of StatsReport. Size limits are checked before either parser
 * runs. The functions share no state, and unreadable input comes back as nothing or as an empty
 * list.
 */
#include "platform/livekit/rtc_packets.h"

#include "platform/livekit/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace livekit {

std::optional<DataReceived> data_received_from_packet(std::span<const uint8_t> bytes, bool reliable,
                                                      const IdentityOfSid& identity_of_sid) {
  proto::DataPacket packet;
  // The size is tested first so that the cast to int cannot overflow: past this test it is at most
  // 65536.
  if (bytes.size() > kMaxIncomingPacketBytes ||
      !packet.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    log()->warn("data channel: unreadable packet of {} bytes dropped", bytes.size());
    return std::nullopt;
  }
  if (!packet.has_user()) {
    return std::nullopt;
  }
  const auto& user = packet.user();
  DataReceived received;
  received.payload.assign(user.payload().begin(), user.payload().end());
  if (user.has_topic()) {
    received.topic = user.topic();
  }
  // The packet's own field wins over the one inside the user message. The sid lookup below follows
  // the same order and runs only when both identities are empty.
  const std::string& sender = !packet.participant_identity().empty() ? packet.participant_identity()
                                                                     : user.participant_identity();
  if (!sender.empty()) {
    received.sender = sender;
  } else {
    const std::string& sid =
        !packet.participant_sid().empty() ? packet.participant_sid() : user.participant_sid();
    if (!sid.empty()) {
      // Without a lookup function a sid counts as unknown, and so does an empty identity. Passing
      // such a packet on with no sender would make it look like one from the server.
      auto identity = identity_of_sid ? identity_of_sid(sid) : std::nullopt;
      if (!identity || identity->empty()) {
        log()->warn("data channel: packet from an unknown participant dropped");
        return std::nullopt;
      }
      received.sender = std::move(*identity);
    }
  }
  received.reliable = reliable;
  return received;
}

std::string encode_user_packet(const std::vector<uint8_t>& payload,
                               const DataPacketOptions& options) {
  proto::DataPacket packet;
  packet.set_kind(options.reliable ? proto::DataPacket::RELIABLE : proto::DataPacket::LOSSY);
  auto* user = packet.mutable_user();
  user->set_payload(payload.data(), payload.size());
  if (options.topic) {
    user->set_topic(*options.topic);
  }
  for (const auto& identity : options.destination_identities) {
    packet.add_destination_identities(identity);
    user->add_destination_identities(identity);
  }
  return packet.SerializeAsString();
}

std::vector<StatsReport> transport_reports(std::string_view stats_json) {
  std::vector<StatsReport> reports;
  if (stats_json.empty() || stats_json.size() > kMaxStatsJsonBytes) {
    return reports;
  }
  // With exceptions off, malformed JSON gives a discarded value, which is not an array and so ends
  // in the empty list.
  auto parsed = nlohmann::json::parse(stats_json, nullptr, false);
  if (!parsed.is_array()) {
    return reports;
  }
  auto number = [](const nlohmann::json& report, const char* key) -> std::optional<uint64_t> {
    auto it = report.find(key);
    if (it == report.end() || !it->is_number()) {
      return std::nullopt;
    }
    // Unsigned integers are read directly, since a double loses exactness above 2^53. Other
    // numbers go through a double with a floor of zero: -3 gives 0 and 12.7 gives 12.
    return it->is_number_unsigned() ? it->get<uint64_t>()
                                    : static_cast<uint64_t>(std::max(0.0, it->get<double>()));
  };
  auto text = [](const nlohmann::json& report, const char* key) -> std::string {
    auto it = report.find(key);
    return it != report.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& report : parsed) {
    if (!report.is_object() || text(report, "type") != "transport") {
      continue;
    }
    StatsReport out;
    out.type = "transport";
    out.id = text(report, "id");
    out.bytes_sent = number(report, "bytesSent");
    out.bytes_received = number(report, "bytesReceived");
    out.local_certificate_id = text(report, "localCertificateId");
    reports.push_back(std::move(out));
  }
  return reports;
}

}  // namespace livekit
