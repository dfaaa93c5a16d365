// Attribute values, claim arithmetic and the attribute write with its deadline.
#include "core/call/attributes.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/call/transcript_claim.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/tests/call_stub_room.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using runtime::testing::block_on;

// Not recording wins over the screen flag: `(false, true)` gives the empty value, the same one
// that coming back from away gives.
TEST(CallAttributes, ValuesWritten) {
  EXPECT_EQ(recording_value(true, true), "screen");
  EXPECT_EQ(recording_value(true, false), "audio");
  EXPECT_EQ(recording_value(false, true), "");
  EXPECT_EQ(away_value(true), "1");
  EXPECT_EQ(away_value(false), "");
  EXPECT_EQ(transcribing_value("parakeet-tdt-0.6b-v3", 1718000000123),
            "parakeet-tdt-0.6b-v3@1718000000123");
}

// With a map of changes, only its keys count: a key set to empty reads as "", meaning it was
// cleared, while an absent key gives nothing even if the full map holds it. With a null pointer
// the full map is read, and there an empty value counts as nothing.
TEST(CallAttributes, ParticipantAttributeReadsChangesAndSnapshots) {
  const livekit::AttributeMap all{{"orvix.away", "1"}, {"yantcall.recording", ""}};
  const livekit::AttributeMap changed{{"yantcall.recording", ""}};
  EXPECT_EQ(participant_attribute(&changed, all, kRecordingAttribute), "");
  EXPECT_EQ(participant_attribute(&changed, all, kAwayAttribute), std::nullopt);
  EXPECT_EQ(participant_attribute(nullptr, all, kAwayAttribute), "1");
  EXPECT_EQ(participant_attribute(nullptr, all, kRecordingAttribute), std::nullopt);
}

TEST(CallTranscriptClaim, ParsesAnnouncedValues) {
  struct Case {
    const char* value;
    const char* text;
    std::uint64_t claim;
  };
  // The text ends at the first '@'; the rest must be one whole decimal number that fits 64 bits,
  // with an optional plus sign, or the claim is 0. So "m@3@4" gives "m" and 0, because "3@4" is no
  // number. A bad number never costs the text, and one past the largest value gives 0 instead of
  // wrapping or being capped.
  const Case cases[] = {
      {"parakeet@1718000000123", "parakeet", 1718000000123},
      {"qwen3-asr-0.6b@+17", "qwen3-asr-0.6b", 17},
      {"parakeet", "parakeet", 0},  // an old client: no claim
      {"m@", "m", 0},
      {"m@+", "m", 0},
      {"m@-5", "m", 0},
      {"m@ 5", "m", 0},
      {"m@12x", "m", 0},
      {"m@18446744073709551615", "m", UINT64_MAX},
      {"m@18446744073709551616", "m", 0},  // overflow
      {"m@3@4", "m", 0},
      {"@9", "", 9},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    // Names the value being parsed in a failure message, since all the cases share the same two
    // checks.
    SCOPED_TRACE(c.value);
    const auto parsed = parse_transcribing_value(c.value);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.claim, c.claim);
  }
}

// The smaller number comes first and equal numbers are ordered by name. Equal claims are not less
// than each other, as a strict order needs.
TEST(CallTranscriptClaim, OrderAndArithmetic) {
  EXPECT_TRUE(transcript_claim_less({1, "zed"}, {2, "amy"}));
  EXPECT_TRUE(transcript_claim_less({5, "amy"}, {5, "bob"}));
  EXPECT_TRUE(transcript_claim_less({5, "bo"}, {5, "bob"}));  // a proper prefix first
  EXPECT_FALSE(transcript_claim_less({5, "bob"}, {5, "bob"}));
  // 'Z' is 0x5A and the other name starts with 0xC3. As a signed char that byte would be -61 and
  // sort first, so peers whose char type differs could disagree on the order.
  EXPECT_TRUE(transcript_claim_less({5, "Z"}, {5, "\xC3\xA9"}));  // bytes, not signed chars

  // The result is the larger of the first argument and one more than the second: 999 still gives
  // 1000, but 1000 gives 1001. A negative first argument counts as 0.
  EXPECT_EQ(next_claim_number(1000, std::nullopt), 1000u);
  EXPECT_EQ(next_claim_number(1000, 999), 1000u);
  EXPECT_EQ(next_claim_number(1000, 1000), 1001u);
  EXPECT_EQ(next_claim_number(-5, std::nullopt), 0u);
  // A peer announcing the largest number cannot make ours wrap to 0.
  EXPECT_EQ(next_claim_number(1000, UINT64_MAX), UINT64_MAX);
  // Plain unsigned addition would wrap here and give 3.
  EXPECT_EQ(saturating_add(UINT64_MAX - 1, 5), UINT64_MAX);
}

class CallAttributeWrite : public ::testing::Test {
 protected:
  // One worker is enough because the tests block on their own threads and leave it free to run the
  // coroutines.
  std::unique_ptr<runtime::Runtime> runtime_ =
      *runtime::Runtime::start({.name = "attr-test", .workers = 1});
};

TEST_F(CallAttributeWrite, ServerThatNeverAnswersTimesOutAtFiveSeconds) {
  runtime::testing::FakeSteadyClock clock;
  auto room = std::make_shared<test::StubRoom>();
  room->participant.hang_attributes = true;
  // `block_on` holds its thread until the write ends, so it gets a thread of its own while the
  // test moves the clock.
  auto waiter = std::async(std::launch::async, [&] {
    return block_on(runtime_->executor(),
                    set_attribute_with_timeout(room, std::string(kAwayAttribute), "1", clock));
  });
  while (clock.sleepers() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The clock moves only once the timeout is asleep on it; time advanced earlier would not count
  // towards the deadline. At 4999 ms the write must still be pending, and the next millisecond
  // ends it.
  clock.advance(std::chrono::milliseconds(4999));
  // These 50 ms are real time, giving a timeout that fired too early the chance to show.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  clock.advance(std::chrono::milliseconds(1));
  auto result = waiter.get();
  ASSERT_TRUE(result && result->has_value());
  // The outer layers say that the coroutine finished without throwing; the innermost is the
  // write's own result, and that one must be the error.
  ASSERT_FALSE(**result);
  EXPECT_EQ((**result).error().message, "request timeout");
  // Running out of time must not send the write again.
  EXPECT_EQ(room->participant.attribute_writes.load(), 1);
}

TEST_F(CallAttributeWrite, WritesOneKeyAndReportsRefusals) {
  auto bus = livekit::testing::FakeRoomBus::create();
  // The participant joins with another key already set, so the test can tell a write of one key
  // from a replacement of the whole map.
  bus->add_token("tok", {.room = "r1",
                         .identity = "me",
                         .name = "Me",
                         .attributes = {{"yantcall.can_transcribe", "parakeet"}}});
  auto connector = bus->connector();
  auto connected = block_on(runtime_->executor(), connector->connect("wss://m.test", "tok", {}));
  ASSERT_TRUE(connected && connected->has_value() && (*connected)->has_value());
  auto room = (**connected)->room;

  auto ok = block_on(runtime_->executor(),
                     set_attribute_with_timeout(room, std::string(kRecordingAttribute), "audio"));
  ASSERT_TRUE(ok && ok->has_value() && **ok);
  const auto me = bus->participant("r1", "me");
  ASSERT_TRUE(me);
  EXPECT_EQ(me->attributes.at("yantcall.recording"), "audio");
  EXPECT_EQ(me->attributes.at("yantcall.can_transcribe"), "parakeet") << "other keys are kept";

  // The refusal is set up after the first write has succeeded, so it meets the second. It must
  // come back as an error value with the server's message unchanged.
  bus->script_attribute_failure({livekit::ErrorKind::NotAllowed, "not allowed to update"});
  auto refused = block_on(runtime_->executor(),
                          set_attribute_with_timeout(room, std::string(kAwayAttribute), "1"));
  ASSERT_TRUE(refused && refused->has_value());
  ASSERT_FALSE(**refused);
  EXPECT_EQ((**refused).error().message, "not allowed to update");
  // Closing is a coroutine too, so it has to run while the fixture's runtime is still there.
  block_on(runtime_->executor(), room->close());
}

}  // namespace
}  // namespace orvix_core::call
