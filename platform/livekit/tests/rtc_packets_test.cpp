// What travels on the data channels and what the statistics give: packet
// encoding, sender attribution, topics, malformed packets and transport
// reports.
#include "platform/livekit/rtc_packets.h"

#include <gtest/gtest.h>

namespace livekit {
namespace {

// Builds data packets in memory, serialises them and checks what the encoder and the decoder make
// of them, with no network involved. Packets that name a sender by identity, or none at all, go
// through the read helper, which passes no sid lookup. The sid test calls the decoder directly
// because it has to supply one. The last test is separate: it gives JSON text to the statistics
// reader and checks which entries become transport reports.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The view points into packet, which lives through the call even when the caller passes a
// temporary such as the result of SerializeAsString.
std::optional<DataReceived> read(const std::string& packet, bool reliable = true) {
  return data_received_from_packet({reinterpret_cast<const uint8_t*>(packet.data()), packet.size()},
                                   reliable);
}

TEST(RtcPacketsTest, UserPacketsCarryTopicAndDestinationsBothWays) {
  std::string encoded = encode_user_packet(
      bytes("hi"),
      {.reliable = false, .topic = "yantcall.transcript", .destination_identities = {"bob"}});
  proto::DataPacket packet;
  ASSERT_TRUE(packet.ParseFromString(encoded));
  EXPECT_EQ(packet.kind(), proto::DataPacket::LOSSY);
  EXPECT_EQ(packet.destination_identities(0), "bob");
  EXPECT_EQ(packet.user().destination_identities(0), "bob") << "mirrored for older servers";
  EXPECT_EQ(packet.user().payload(), "hi");

  // With default options the topic field has to stay absent, because the receiving side tells a
  // missing topic from an empty one.
  auto no_topic = encode_user_packet(bytes("x"), {});
  // ParseFromString clears the message first, so the topic of the earlier packet cannot linger and
  // spoil the check.
  ASSERT_TRUE(packet.ParseFromString(no_topic));
  EXPECT_FALSE(packet.user().has_topic());
}

TEST(RtcPacketsTest, ReceivedPacketsNameTheirSenderOrNone) {
  struct Row {
    std::string packet_identity;
    std::string user_identity;
    std::optional<std::string> sender;
  };
  // The identity on the packet wins over the one inside the user part, which counts only when the
  // first is empty. When both are empty the sender is nullopt, not an empty string.
  for (const auto& row : std::vector<Row>{{"alice", "", "alice"},
                                          {"", "bob", "bob"},
                                          {"alice", "bob", "alice"},
                                          {"", "", std::nullopt}}) {
    proto::DataPacket packet;
    packet.set_participant_identity(row.packet_identity);
    packet.mutable_user()->set_participant_identity(row.user_identity);
    packet.mutable_user()->set_payload("p");
    packet.mutable_user()->set_topic("");
    auto received = read(packet.SerializeAsString(), false);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->sender, row.sender);
    EXPECT_EQ(received->topic, "") << "an empty topic is a topic";
    EXPECT_FALSE(received->reliable);
  }
}

TEST(RtcPacketsTest, ASenderNamedOnlyBySidIsLookedUpAndNeverTakenForTheServer) {
  IdentityOfSid lookup = [](std::string_view sid) -> std::optional<std::string> {
    if (sid == "PA_bob") {
      return "bob";
    }
    return std::nullopt;
  };
  struct Row {
    std::string packet_sid;
    std::string user_sid;
    bool delivered;
    std::optional<std::string> sender;
  };
  // No row sets an identity, so the sid alone decides. PA_bob resolves to bob from either place.
  // PA_gone is unknown to the lookup and the whole packet is dropped; delivering it with no sender
  // would make it look like a packet that names nobody.
  for (const auto& row : std::vector<Row>{{"PA_bob", "", true, "bob"},
                                          {"", "PA_bob", true, "bob"},
                                          {"PA_gone", "", false, std::nullopt},
                                          {"", "PA_gone", false, std::nullopt}}) {
    proto::DataPacket packet;
    packet.set_participant_sid(row.packet_sid);
    packet.mutable_user()->set_participant_sid(row.user_sid);
    packet.mutable_user()->set_payload("p");
    packet.mutable_user()->set_topic("orvix.poke");
    std::string encoded = packet.SerializeAsString();
    auto received = data_received_from_packet(
        {reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()}, true, lookup);
    ASSERT_EQ(received.has_value(), row.delivered) << row.packet_sid << row.user_sid;
    if (received) {
      EXPECT_EQ(received->sender, row.sender);
    }
  }
}

TEST(RtcPacketsTest, PacketsWithoutUserDataOrUnreadableAreDropped) {
  proto::DataPacket no_user;
  no_user.set_participant_identity("alice");
  EXPECT_FALSE(read(no_user.SerializeAsString()));
  // Each byte has the varint continuation bit set, so the first field tag never ends and parsing
  // fails.
  EXPECT_FALSE(read("\xff\xff\xff"));
  // The payload is 71680 bytes in an otherwise well-formed packet, so size alone is the reason it
  // is dropped.
  proto::DataPacket big;
  big.mutable_user()->set_payload(std::string(70 * 1024, 'x'));
  EXPECT_FALSE(read(big.SerializeAsString())) << "larger than any packet a server sends";
}

TEST(RtcPacketsTest, TransportReportsAreReadFromTheStatistics) {
  auto reports = transport_reports(R"([
    {"type":"codec","id":"C1","bytesSent":5},
    {"type":"transport","id":"T01","bytesSent":1200,"bytesReceived":3400.0,"localCertificateId":"CF1"},
    {"type":"transport","id":"T02","bytesSent":"oops"},
    {"type":7,"id":"X"}
  ])");
  // The codec entry is skipped although it has bytesSent, and so is the entry whose type is a
  // number. T02 stays: an unreadable counter empties that one field and does not discard the
  // report.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, "T01");
  EXPECT_EQ(reports[0].bytes_sent, 1200u);
  EXPECT_EQ(reports[0].bytes_received, 3400u);
  EXPECT_EQ(reports[0].local_certificate_id, "CF1");
  EXPECT_FALSE(reports[1].bytes_sent.has_value());
  EXPECT_EQ(reports[1].local_certificate_id, "") << "a missing certificate id reads as empty";
  EXPECT_TRUE(transport_reports("").empty());
  EXPECT_TRUE(transport_reports("{not json").empty());
  // A transport object that is not inside an array gives no report.
  EXPECT_TRUE(transport_reports(R"({"type":"transport"})").empty());
}

}  // namespace
}  // namespace livekit
