// Away and recording announcements in the participant attributes, and ending a recording.
#include "core/call/announcements.h"

#include <gtest/gtest.h>

#include "core/call/engine.h"
#include "core/call/testing/fake_call_parts.h"
#include "core/runtime/testing/block_on.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "core/tests/call_stub_room.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;
using runtime::testing::block_on;
using testing::FakeRecording;

class CallAnnounce : public test::EngineTest {
 protected:
  // Runs the callback on the engine's state with its lock held. The plain `auto` return type gives
  // a copy, never a reference, so a shared pointer taken out this way stays usable after the lock
  // is released.
  template <class F>
  auto state(F read_or_change) {
    auto lock = engine_->state_handle()->lock();
    return read_or_change(engine_->state_handle()->state());
  }

  // Joining goes on in the background, so the room is read from the state only after the Connected
  // event.
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    start();
    engine_->join_room({.identity = "alice", .url = "wss://m.test", .token = "tok-a"});
    ASSERT_TRUE(events_->wait_for<event::Connected>());
    room_ = state([](EngineState& s) { return s.room; });
  }

  // The test's reference to the room is dropped before the engine stops, so it does not keep the
  // room alive past that.
  void TearDown() override {
    room_.reset();
    stop();
  }

  // Runs a coroutine on the engine's executor and blocks the test thread until it is done. An
  // exception or a missing result fails the test; a void body has no value to hand back.
  template <class T>
  T run(runtime::Awaitable<T> body) {
    auto done = block_on(engine_->executor(), std::move(body));
    EXPECT_TRUE(done && done->has_value());
    if constexpr (!std::is_void_v<T>) return std::move(**done);
  }

  // Reads the value from the fake server's side, so it shows what was really sent and not what the
  // engine's state says. Nothing is returned both for a missing key and for a missing participant.
  std::optional<std::string> attribute(const std::string& key) const {
    auto me = bus_->participant("r1", "alice");
    if (!me) return std::nullopt;
    auto it = me->attributes.find(key);
    if (it == me->attributes.end()) return std::nullopt;
    return it->second;
  }

  // As a member it is built before SetUp runs, so the logger is already replaced when the engine
  // starts.
  LogCapture log_;
  std::shared_ptr<livekit::Room> room_;
};

TEST_F(CallAnnounce, AwayIsPublishedAsTheStateIsWhenItsTurnComes) {
  state([](EngineState& s) { s.away = true; });
  run(publish_away_attribute(engine_->context(), room_));
  EXPECT_EQ(attribute("orvix.away"), "1");

  // Two quick changes while another announcement holds the lock: both wait, and both publish
  // the state as it is when they run.
  auto mutex = state([](EngineState& s) { return s.attribute_lock; });
  // The test takes the announcements' own lock, which keeps both publishes below waiting until it
  // lets go.
  auto held = run(mutex->lock());
  state([](EngineState& s) { s.away = false; });
  auto first =
      runtime::spawn(engine_->executor(), publish_away_attribute(engine_->context(), room_));
  // Away is true when the second publish is spawned but false when it runs. Had each publish kept
  // the value from its start, the second would send "1" last and the final check would fail.
  state([](EngineState& s) { s.away = true; });
  auto second =
      runtime::spawn(engine_->executor(), publish_away_attribute(engine_->context(), room_));
  state([](EngineState& s) { s.away = false; });
  EXPECT_EQ(attribute("orvix.away"), "1") << "nothing goes out while the lock is held";
  held.unlock();
  // Both tasks run on the engine's executor, so the attribute is read only after they have
  // finished.
  ASSERT_TRUE(eventually([&] { return first.is_finished() && second.is_finished(); }));
  EXPECT_EQ(attribute("orvix.away"), std::nullopt) << "coming back clears the value";
}

// Away is set so that there is something to announce. The stub must count no writes, and alice's
// attribute in the current room must stay absent too, which shows that the call was not redirected
// there.
TEST_F(CallAnnounce, NothingIsPublishedForARoomThatIsNotTheCurrentOne) {
  auto other = std::make_shared<test::StubRoom>();
  state([](EngineState& s) { s.away = true; });
  run(publish_away_attribute(engine_->context(), other));
  run(publish_recording_attribute(engine_->context(), other));
  EXPECT_EQ(other->participant.attribute_writes.load(), 0);
  EXPECT_EQ(attribute("orvix.away"), std::nullopt);
}

TEST_F(CallAnnounce, RecordingValues) {
  state([](EngineState& s) {
    // The value follows from whether a recording is present and from `recording_screen`: true
    // gives "screen", false gives "audio".
    s.recording = std::make_unique<FakeRecording>("/rec/a.webm", SavedRecording{});
    s.recording_screen = true;
  });
  run(publish_recording_attribute(engine_->context(), room_));
  EXPECT_EQ(attribute("yantcall.recording"), "screen");

  state([](EngineState& s) { s.recording_screen = false; });
  run(publish_recording_attribute(engine_->context(), room_));
  EXPECT_EQ(attribute("yantcall.recording"), "audio");

  // A stop whose start is still in flight leaves the attribute alone.
  state([](EngineState& s) {
    // The recording is gone but `recording_start` is set, with the same number as
    // `recording_requests`. The "audio" from the step before must survive this publish.
    s.recording.reset();
    s.recording_requests = 3;
    s.recording_start = 3;
  });
  run(publish_recording_attribute(engine_->context(), room_));
  EXPECT_EQ(attribute("yantcall.recording"), "audio");

  // Only `recording_start` changes between the two publishes, so it alone decides whether the
  // missing recording clears the attribute.
  state([](EngineState& s) { s.recording_start.reset(); });
  run(publish_recording_attribute(engine_->context(), room_));
  EXPECT_EQ(attribute("yantcall.recording"), std::nullopt);
}

// The refusal must not come out of the coroutine as an exception, since `run` would fail the test.
// Exactly one log line and no value rule out a second attempt: another refusal would be logged
// again, and a success would leave "1".
TEST_F(CallAnnounce, FailedUpdatesAreLoggedNotRetried) {
  bus_->script_attribute_failure({livekit::ErrorKind::NotAllowed, "not allowed"});
  state([](EngineState& s) { s.away = true; });
  run(publish_away_attribute(engine_->context(), room_));
  EXPECT_EQ(log_.count("away attribute: not allowed"), 1u);
  EXPECT_EQ(attribute("orvix.away"), std::nullopt);
}

TEST_F(CallAnnounce, FinishingARecordingGivesItsEvent) {
  const SavedRecording saved{"/rec/a.webm", 65, 1'200'000};
  // Success hands over the saved recording unchanged, compared as a whole.
  auto done = run(
      finish_recording(engine_->context(), std::make_shared<FakeRecording>("/rec/a.webm", saved)));
  ASSERT_TRUE(std::holds_alternative<event::RecordingSaved>(done));
  EXPECT_EQ(std::get<event::RecordingSaved>(done).recording, saved);

  // The failed result holds only a message, so the path in the event has to come from the
  // recording object itself.
  auto failed = run(finish_recording(
      engine_->context(), std::make_shared<FakeRecording>(
                              "/rec/b.webm", std::unexpected(std::string("already stopped")))));
  ASSERT_TRUE(std::holds_alternative<event::RecordingFailed>(failed));
  EXPECT_EQ(std::get<event::RecordingFailed>(failed).message, "already stopped");
  EXPECT_EQ(std::get<event::RecordingFailed>(failed).path, "/rec/b.webm");
}

}  // namespace
}  // namespace orvix_core::call
