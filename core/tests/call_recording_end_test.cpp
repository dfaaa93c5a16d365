// Ending this computer's recording: saved, announced to the others and reported; nothing at
// all without a recording; and a recording enters the history only once reported saved.
#include <gtest/gtest.h>

#include "core/call/engine.h"
#include "core/call/testing/fake_call_parts.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using testing::FakeRecording;

// Drives end_recording() on an engine connected to a fake media server and checks what follows:
// the reported events, the participant's attribute and the sent packets. The tests place a
// FakeRecording straight into the engine state, under its lock, so each one begins from a
// recording whose outcome is already chosen. SetUp registers the token before it starts the
// engine; joining is left to the test that needs a room, because ending a recording must also work
// without one.
class CallRecordingEnd : public test::EngineTest {
 protected:
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    start();
  }
  // The lock is held until f has returned. The plain auto return type copies the result, so a test
  // gets a value to compare and no reference into the state that would outlive the lock.
  template <class F>
  auto with_state(F f) {
    auto lock = engine_->state_handle()->lock();
    return f(engine_->state_handle()->state());
  }
  // Gives nullopt both when alice is not in the room and when she lacks the attribute.
  std::optional<std::string> recording_attribute() {
    auto alice = bus_->participant("r1", "alice");
    if (!alice) return std::nullopt;
    auto it = alice->attributes.find("yantcall.recording");
    return it == alice->attributes.end() ? std::nullopt : std::optional(it->second);
  }

};

TEST_F(CallRecordingEnd, NothingRunningOnlyCountsTheRequest) {
  engine_->end_recording();
  // The request is counted although there was nothing to stop, while neither outcome event may
  // appear.
  EXPECT_EQ(with_state([](EngineState& s) { return s.recording_requests; }), 1u);
  EXPECT_EQ(events_->count<event::RecordingSaved>(), 0u);
  EXPECT_EQ(events_->count<event::RecordingFailed>(), 0u);
}

TEST_F(CallRecordingEnd, OutcomesAreReportedAndTheAttributeCleared) {
  engine_->join_room({.identity = "alice", .url = "wss://m.test", .token = "tok-a"});
  ASSERT_TRUE(events_->wait_for<event::Connected>());
  struct Case {
    const char* name;
    std::expected<SavedRecording, std::string> outcome;
  };
  const Case cases[] = {{"saved", SavedRecording{"/v/call.m4a", 75, 123'456}},
                        {"failed", std::unexpected(std::string("disk full"))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto recording = std::make_unique<FakeRecording>("/v/call.m4a", c.outcome);
    auto* raw = recording.get();
    with_state([&](EngineState& s) {
      s.recording = std::move(recording);
      s.recording_screen = true;
    });
    // As the recording's start announced it.
    bus_->update_attributes("r1", "alice", {{"yantcall.recording", "screen"}});
    // Proves that the attribute was there. Without this, the wait at the end of the loop could
    // succeed although nothing had been cleared.
    ASSERT_EQ(recording_attribute(), "screen");
    engine_->end_recording();
    EXPECT_TRUE(raw->stop_raised) << "the recorder was told at once";
    if (c.outcome) {
      auto saved = events_->wait_for<event::RecordingSaved>();
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->recording, *c.outcome);
    } else {
      auto failed = events_->wait_for<event::RecordingFailed>();
      ASSERT_TRUE(failed) << "a failed recording is never reported saved";
      EXPECT_EQ(failed->message, "disk full");
      EXPECT_EQ(failed->path, "/v/call.m4a");
    }
    // Waited for inside the loop because the next case sets the attribute again, and a late
    // clearing from this case could remove it.
    EXPECT_TRUE(eventually([&] { return !recording_attribute(); }))
        << "the others no longer see a recording";
  }
  // Counted over both cases: the first adds one RecordingSaved and the failed one must add none.
  EXPECT_EQ(events_->count<event::RecordingSaved>(), 1u);
}

TEST_F(CallRecordingEnd, AfterTheRoomWentTheRecordingIsStillSavedAndReported) {
  // No room was joined in this test, so the recording has to be saved and reported from the state
  // alone.
  with_state([](EngineState& s) {
    s.recording =
        std::make_unique<FakeRecording>("/v/late.m4a", SavedRecording{"/v/late.m4a", 3, 9});
  });
  engine_->end_recording();
  auto saved = events_->wait_for<event::RecordingSaved>();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->recording.path, "/v/late.m4a");
  EXPECT_TRUE(bus_->sent_packets().empty());
}

}  // namespace
}  // namespace orvix_core::call
