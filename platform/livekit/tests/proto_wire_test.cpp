// The subset schema must put our fields on the wire with the server's numbers.
#include "platform/livekit/proto/livekit_signal.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProtoWireTest, FieldNumbersMatchTheServer) {
  // A ping_req (16) holding timestamp (1) = 5: tag 16<<3|2 = 0x82 0x01, length 2, 0x08 0x05.
  livekit::proto::SignalRequest req;
  req.mutable_ping_req()->set_timestamp(5);
  EXPECT_EQ(req.SerializeAsString(), std::string("\x82\x01\x02\x08\x05", 5));

  // A user packet's topic (4) is optional: present-but-empty differs from absent.
  livekit::proto::DataPacket with_empty_topic;
  with_empty_topic.mutable_user()->set_topic("");
  livekit::proto::DataPacket back;
  ASSERT_TRUE(back.ParseFromString(with_empty_topic.SerializeAsString()));
  EXPECT_TRUE(back.user().has_topic());
  livekit::proto::DataPacket no_topic;
  no_topic.mutable_user();
  ASSERT_TRUE(back.ParseFromString(no_topic.SerializeAsString()));
  EXPECT_FALSE(back.user().has_topic());
}

TEST(ProtoWireTest, UnknownMessagesAndEnumsAreTolerated) {
  // SignalResponse 24 (room_moved) is not in our subset: parsed as "no case set".
  std::string unknown_member("\xc2\x01\x00", 3);
  livekit::proto::SignalResponse resp;
  ASSERT_TRUE(resp.ParseFromString(unknown_member));
  EXPECT_EQ(resp.message_case(), livekit::proto::SignalResponse::MESSAGE_NOT_SET);

  // LeaveRequest.reason 16 (a newer reason) stays readable as a number.
  livekit::proto::LeaveRequest leave;
  ASSERT_TRUE(leave.ParseFromString(std::string("\x10\x10", 2)));
  EXPECT_EQ(static_cast<int>(leave.reason()), 16);
}

}  // namespace
