// Data channels between two loopback peer connections: the room client's "_reliable" and
// "_lossy" channels, every kind of message, observer replacement and closing.

#include <gtest/gtest.h>

#include "brenthal/testing/loopback_harness.h"

namespace brenthal::testing {
namespace {

// Borrows the text's memory and copies nothing, so the string has to outlive the use of the span.
// In a call such as send({bytes("one"), false}) the temporary string lives until the whole
// expression ends, which covers the call itself.
std::span<const uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Opens "_reliable" (ordered) and "_lossy" (unordered, no retransmits) on a and waits for both
// to be open on each side.
class DataChannelTest : public ::testing::Test {
 protected:
  // Makes the channel on a alone; pair.b stays null until connect() finds the other end. It has to
  // run before connect(), so that the offer already describes a data channel. The observer goes on
  // at once, while the channel is still connecting, so that its log catches the change to open.
  ChannelPair open_channel(const std::string& label, const DataChannelInit& init) {
    ChannelPair pair;
    auto made = loop.a->create_data_channel(label, init);
    EXPECT_TRUE(made.has_value()) << made.error();
    pair.a = *made;
    pair.a->register_observer(std::make_unique<DataChannelObserverWrapper>(pair.a_events));
    return pair;
  }

  // Takes every pair at once because one negotiation serves them all. A failed ASSERT leaves this
  // function but not the test that called it, which is why the tests check HasFatalFailure() right
  // after the call before they touch pair.b.
  void connect(std::vector<ChannelPair*> pairs) {
    ASSERT_TRUE(loop.negotiate());
    ASSERT_TRUE(loop.wait_connected());
    for (auto* pair : pairs) {
      auto label = pair->a->label();
      ASSERT_TRUE(loop.b_events->log.wait_for("data_channel:" + label));
      // The far ends are matched by label, so the order in which they were announced doesn't
      // matter.
      for (const auto& channel : loop.b_events->channels())
        if (channel->label() == label) pair->b = channel;
      ASSERT_TRUE(pair->b);
      pair->b->register_observer(std::make_unique<DataChannelObserverWrapper>(pair->b_events));
      ASSERT_TRUE(pair->a_events->log.wait_for("state:open"));
      // The open state of b is polled, for up to 500 x 2 ms = 1 s, instead of waited for in the
      // log: b's observer was registered after the channel was announced, so the channel may have
      // opened before there was anyone to record it.
      for (int i = 0; i < 500 && pair->b->state() != DataState::Open; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_EQ(pair->b->state(), DataState::Open);
    }
  }

  static DataChannelInit reliable() { return {}; }
  static DataChannelInit lossy() {
    DataChannelInit init;
    init.ordered = false;
    // The limit counts only with its flag set. Zero retransmits means that a message is sent once
    // and given up if lost.
    init.has_max_retransmits = true;
    init.max_retransmits = 0;
    return init;
  }

  LoopbackPair loop;
};

TEST_F(DataChannelTest, ReliableAndLossyChannelsCarryEveryKindOfMessage) {
  auto reliable_pair = open_channel("_reliable", reliable());
  auto lossy_pair = open_channel("_lossy", lossy());
  EXPECT_EQ(reliable_pair.a->state(), DataState::Connecting);
  connect({&reliable_pair, &lossy_pair});
  if (HasFatalFailure()) return;

  // The length is given because the first byte is zero, which would otherwise end the string at
  // once: 4 escaped bytes, a space and 6 letters make 11. The space also ends the \x80 escape,
  // since the b after it would be read as another hex digit.
  const std::string binary("\x00\x01\xff\x80 binary", 11);
  const std::string text = "héllo, text ✓";
  // Far larger than a network packet, so it must be split on the way and put together again on the
  // other side.
  const std::string large(60000, 'x');
  for (auto* pair : {&reliable_pair, &lossy_pair}) {
    // On each channel a sends four messages and b sends one, which are the counts awaited below.
    // The empty message has to arrive as a message of its own, with its binary flag kept.
    EXPECT_TRUE(pair->a->send({bytes(""), true}));
    EXPECT_TRUE(pair->a->send({bytes(binary), true}));
    EXPECT_TRUE(pair->a->send({bytes(text), false}));
    EXPECT_TRUE(pair->a->send({bytes(large), true}));
    EXPECT_TRUE(pair->b->send({bytes("back"), false}));
  }
  // Loopback loses nothing, so the lossy channel delivers everything too (order aside).
  ASSERT_TRUE(reliable_pair.b_events->wait_for_messages(4));
  auto got = reliable_pair.b_events->messages();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0].data.empty());
  EXPECT_TRUE(got[0].binary);
  EXPECT_EQ(std::string(got[1].data.begin(), got[1].data.end()), binary);
  EXPECT_TRUE(got[1].binary);
  EXPECT_EQ(std::string(got[2].data.begin(), got[2].data.end()), text);
  EXPECT_FALSE(got[2].binary);
  EXPECT_EQ(got[3].data.size(), large.size());

  ASSERT_TRUE(lossy_pair.b_events->wait_for_messages(4));
  ASSERT_TRUE(reliable_pair.a_events->wait_for_messages(1));
  ASSERT_TRUE(lossy_pair.a_events->wait_for_messages(1));
  EXPECT_FALSE(reliable_pair.a_events->messages()[0].binary);

  EXPECT_EQ(reliable_pair.a->label(), "_reliable");
  EXPECT_EQ(reliable_pair.b->label(), "_reliable");
  // Both ends of a channel share one id, and two channels of the same connection have different
  // ones.
  EXPECT_EQ(reliable_pair.a->id(), reliable_pair.b->id());
  EXPECT_NE(reliable_pair.a->id(), lossy_pair.a->id());
}

TEST_F(DataChannelTest, ASecondObserverReplacesTheFirst) {
  auto pair = open_channel("_reliable", reliable());
  connect({&pair});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pair.a->send({bytes("one"), false}));
  ASSERT_TRUE(pair.b_events->wait_for_messages(1));

  auto second = std::make_shared<RecordingChannelObserver>();
  // The replaced wrapper held a reference to the first observer; once it is gone, pair.b_events is
  // the last one and the count is 1.
  pair.b->register_observer(std::make_unique<DataChannelObserverWrapper>(second));
  // The bridge dropped its reference to the first observer.
  EXPECT_EQ(pair.b_events.use_count(), 1);
  ASSERT_TRUE(pair.a->send({bytes("two"), false}));
  ASSERT_TRUE(second->wait_for_messages(1));
  // "two" has already reached the second observer here, so a count still at 1 shows that the first
  // was not called as well.
  EXPECT_EQ(pair.b_events->messages().size(), 1u);
}

TEST_F(DataChannelTest, ClosingIsSeenOnBothSides) {
  auto pair = open_channel("_reliable", reliable());
  connect({&pair});
  if (HasFatalFailure()) return;
  pair.a->close();
  EXPECT_TRUE(pair.a_events->log.wait_for("state:closed"));
  EXPECT_TRUE(pair.b_events->log.wait_for("state:closed"));
  EXPECT_EQ(pair.b->state(), DataState::Closed);
  // Sending on a closed channel is reported by the return value, not by an exception.
  EXPECT_FALSE(pair.a->send({bytes("late"), false}));
}

TEST_F(DataChannelTest, DestroyingTheWrapperLeavesTheChannelOpen) {
  auto pair = open_channel("_reliable", reliable());
  auto unobserved = loop.a->create_data_channel("_plain", reliable());
  ASSERT_TRUE(unobserved.has_value());
  unobserved->reset();  // never had an observer: only logs and releases
  connect({&pair});
  if (HasFatalFailure()) return;
  pair.b.reset();
  pair.b_events.reset();
  ASSERT_TRUE(pair.a->send({bytes("still open"), false}));
  EXPECT_EQ(pair.a->state(), DataState::Open);
}

TEST(DataChannelInitConversion, CopiesOnlyFlaggedOptions) {
  DataChannelInit init;
  init.ordered = false;
  init.max_retransmit_time = 500;  // not flagged: ignored
  init.has_max_retransmits = true;
  init.max_retransmits = 2;
  init.protocol = "proto";
  init.negotiated = true;
  init.id = 7;
  init.has_priority = true;
  init.priority = 3;
  // No negotiation follows: creation on a alone shows whether the options are accepted.
  LoopbackPair loop;
  // A negotiated channel with a fixed id and both retransmit limits is refused by libwebrtc;
  // this one has one limit and must be accepted with every field in place.
  auto channel = loop.a->create_data_channel("neg", init);
  ASSERT_TRUE(channel.has_value()) << channel.error();
  // The id is known before any connection exists, because a negotiated channel takes it from the
  // options.
  EXPECT_EQ((*channel)->id(), 7);

  init.has_max_retransmit_time = true;  // both limits: libwebrtc refuses
  auto refused = loop.a->create_data_channel("both", init);
  ASSERT_FALSE(refused.has_value());
  // The refusal comes back as text, and decode_rtc_error turns it into a type and a message.
  auto error = decode_rtc_error(refused.error());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->error_type, 0u);
  EXPECT_FALSE(error->message.empty());
}

}  // namespace
}  // namespace brenthal::testing
