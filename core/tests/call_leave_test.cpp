// Leaving: the leave task's order and deadlines, and the teardown of a dropped engine.
#include "core/call/leave.h"

#include <gtest/gtest.h>

#include <future>

#include "core/call/engine.h"
#include "core/call/testing/fake_call_parts.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "core/tests/call_stub_room.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;

using testing::FakeRecording;
using testing::FakeTranscriber;

// Each test begins with alice connected to room r1 and with a fake clock, so the engine's
// deadlines pass when a test calls advance. The engine's threads still run in real time, which is
// why results are awaited and "nothing has happened yet" is checked after a short real sleep.
class CallLeave : public test::EngineTest {
 protected:
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    start({.clock = &clock_});
    engine_->init_state();
    engine_->join_room(
        {.identity = "alice", .url = "wss://m.test", .token = "tok-a", .poke_key = "pk"});
    // Leaving needs a joined call, and a fatal failure here makes gtest skip the test body.
    ASSERT_TRUE(events_->wait_for<event::Connected>());
  }

  // The sleeps of `delay` asked for on the fake clock so far.
  std::size_t sleeps_of(runtime::SteadyClock::duration delay) const {
    // Durations are compared exactly: a sleep of 2000 ms counts for 2s, one of 1999 ms does not.
    auto sleeps = clock_.sleeps();
    return static_cast<std::size_t>(std::count(sleeps.begin(), sleeps.end(), delay));
  }
  // Waits until a sleep of `delay` was asked for on the fake clock, more than `before` of them.
  bool sleeping_for(runtime::SteadyClock::duration delay, std::size_t before = 0) {
    // The comparison is strict: with `before` at 0 one sleep is enough, with 2 it takes a third.
    // Tests wait for this before they advance the clock, so that the whole advance falls after the
    // sleep was asked for.
    return eventually([&] { return sleeps_of(delay) > before; });
  }

  // Puts a part of a running call into the state, as its command would.
  template <class F>
  void with_state(F change) {
    // The state lock is held until `change` returns, so waits and engine commands belong outside
    // it.
    auto lock = engine_->state_handle()->lock();
    change(engine_->state_handle()->state());
  }

  bool alice_in_room() const {
    // This asks the fake server, not the engine: the state's room is already empty when
    // `leave_call` returns, while alice stays listed until the connection is really closed.
    const auto ids = bus_->identities("r1");
    return std::find(ids.begin(), ids.end(), "alice") != ids.end();
  }

  // Declared first: the teardown thread may use the clock until it is done.
  runtime::testing::FakeSteadyClock clock_;
  // As a member it captures from before the join, and it outlives `engine_.reset()`, so lines from
  // the teardown thread are caught too.
  LogCapture log_;
};

TEST_F(CallLeave, LeaveWhileTranscribingDeliversThenCloses) {
  std::promise<void> finish;
  // The fake's transcript ends when `finish` is fulfilled, which lets the test hold the leave at
  // its delivery step. The 4 is the transcriber's own generation and must come back in
  // TranscriptStopped; it is separate from the call's, which becomes 2.
  auto transcriber = std::make_unique<FakeTranscriber>(4, finish.get_future().share());
  // The engine may destroy the fakes as soon as leaving has used them: keep only their marks.
  const auto input_closed = transcriber->input_closed;
  auto recording = std::make_unique<FakeRecording>(
      "/rec/call.ogg", std::unexpected(std::string("the disk is full")));
  const auto stop_raised = recording->stop_raised;
  with_state([&](EngineState& s) {
    s.transcriber = std::move(transcriber);
    s.recording = std::move(recording);
  });

  engine_->leave_call();
  EXPECT_TRUE(*input_closed) << "the input is closed by the command itself";
  EXPECT_TRUE(*stop_raised);
  {
    // All of this must hold as soon as the command has returned, while the leave task is still
    // waiting. The scope releases the lock before the waits below.
    auto lock = engine_->state_handle()->lock();
    const auto& s = engine_->state_handle()->state();
    EXPECT_FALSE(s.room);
    EXPECT_FALSE(s.transcriber);
    EXPECT_EQ(s.call_generation, 2u);
    EXPECT_EQ(s.leave_tasks.size(), 1u);
    EXPECT_TRUE(s.traffic_report);
  }
  // Something that must not happen has no event to wait for, so the leave task gets 50 ms of real
  // time to close the room too early. The fake clock stands still, so the delivery deadline cannot
  // pass meanwhile.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(alice_in_room()) << "the room waits for the last lines";

  finish.set_value();
  auto stopped = events_->wait_for<event::TranscriptStopped>();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->by, std::nullopt);
  EXPECT_EQ(stopped->generation, 4u);
  EXPECT_TRUE(log_.wait_for("left the room"));
  // No further wait is needed: the log line comes after the room was closed.
  EXPECT_FALSE(alice_in_room());
  EXPECT_EQ(log_.count("recording: the disk is full"), 1u) << "a failed recording is only logged";
  EXPECT_EQ(events_->count<event::RecordingFailed>(), 0u);
  EXPECT_EQ(log_.count("final transcript delivery timed out"), 0u);
}

TEST_F(CallLeave, ARoomThatGoesByItselfEndsTheCallAndReportsItsParts) {
  std::promise<void> finish;
  // The promise is fulfilled beforehand, so the transcriber does not hold up the end of the call.
  finish.set_value();
  const SavedRecording saved{"/rec/call.ogg", 12, 34'000};
  with_state([&](EngineState& s) {
    s.transcriber = std::make_unique<FakeTranscriber>(7, finish.get_future().share());
    s.recording = std::make_unique<FakeRecording>("/rec/call.ogg", saved);
  });
  // The server drops alice and no leave command is given, so the engine has to start the cleanup
  // from the disconnect itself.
  bus_->remove_participant("r1", "alice", livekit::DisconnectReason::ServerShutdown);

  auto gone = events_->wait_for<event::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->reason, "ServerShutdown");
  EXPECT_TRUE(gone->rejoin);
  auto stopped = events_->wait_for<event::TranscriptStopped>();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->generation, 7u);
  auto recorded = events_->wait_for<event::RecordingSaved>();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->recording, saved);
  with_state([&](EngineState& s) {
    EXPECT_FALSE(s.room);
    EXPECT_FALSE(s.transcriber);
    EXPECT_FALSE(s.recording);
    // The generation moves on just as after a leave command, so work begun for the ended call can
    // be told from the next call's.
    EXPECT_EQ(s.call_generation, 2u);
  });
}

TEST_F(CallLeave, StalledDeliveryIsCutAfterTwoSeconds) {
  Completion stalled;  // a delivery that never ends
  // Leaving waits for the entries of this list before it closes the room, so one that never
  // finishes leaves the deadline as the only way on.
  with_state([&](EngineState& s) { s.deliveries.push_back(stalled); });
  engine_->leave_call();
  ASSERT_TRUE(sleeping_for(2s));
  // The two advances pin the limit from both sides: at 1999 ms the room must still be open, and 1
  // ms more makes 2000 ms and cuts the wait.
  clock_.advance(1999ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(alice_in_room());
  EXPECT_EQ(log_.count("final transcript delivery timed out"), 0u);
  clock_.advance(1ms);
  EXPECT_TRUE(log_.wait_for("left the room"));
  EXPECT_FALSE(alice_in_room());
  EXPECT_EQ(log_.count("final transcript delivery timed out; closing the call"), 1u);
}

TEST_F(CallLeave, SecondLeaveFindsNothingAndKeepsTheTrafficReport) {
  engine_->leave_call();
  ASSERT_TRUE(log_.wait_for("left the room"));
  std::optional<Completion> first_report;
  with_state([&](EngineState& s) { first_report = s.traffic_report; });
  ASSERT_TRUE(first_report);

  engine_->leave_call();
  // The captured log still holds the first leave's line, so the second leave shows as a count of
  // 2.
  ASSERT_TRUE(eventually([&] { return log_.count("left the room") == 2; }));
  with_state([&](EngineState& s) {
    EXPECT_EQ(s.leave_tasks.size(), 1u) << "the finished first leave was pruned";
    EXPECT_EQ(s.call_generation, 3u);
    // A fatal assertion inside this lambda ends the lambda, not the test.
    ASSERT_TRUE(s.traffic_report);
  });
  EXPECT_TRUE(first_report->finished());
  auto collected = runtime::testing::block_on(engine_->executor(), engine_->collect_tasks());
  EXPECT_TRUE(collected && collected->has_value());
}

TEST_F(CallLeave, FinalTrafficSampleCountsOnlyWhileItsGenerationIsCurrent) {
  auto left_room = std::make_shared<test::StubRoom>();
  left_room->stats_answer.publisher = {
      {.type = "transport", .id = "T1", .bytes_sent = 5000, .bytes_received = 7000}};
  std::uint64_t generation = 0;
  // Both cases run against this unchanged number; the mismatch comes from passing one higher. The
  // matching case counts the stub's 5000 and 7000 bytes in full, the other leaves both totals at
  // 0.
  with_state([&](EngineState& s) { generation = s.call_generation; });

  const struct {
    std::uint64_t generation;
    std::uint64_t sent;
    std::uint64_t received;
  } cases[] = {
      {generation + 1, 0, 0},  // a join came after the leave: its segment stays its own
      {generation, 5000, 7000},
  };
  for (const auto& c : cases) {
    with_state([](EngineState& s) { begin_traffic_segment(*s.traffic, "RM_r1"); });
    auto sample = send_final_traffic(engine_->context(), left_room, c.generation);
    ASSERT_TRUE(runtime::testing::block_on(engine_->executor(), std::move(sample)));
    with_state([&](EngineState& s) {
      EXPECT_EQ(s.traffic->sent, c.sent) << c.generation;
      EXPECT_EQ(s.traffic->received, c.received) << c.generation;
    });
  }
}

TEST_F(CallLeave, DroppedEngineWithAHangingLeaveEndsAfterItsDeadline) {
  auto hanging = std::make_shared<test::StubRoom>();
  hanging->hang_close = true;
  // The stub takes the place of the joined room, so the teardown meets a close that never returns.
  with_state([&](EngineState& s) { s.room = hanging; });

  // The call's traffic sampler sleeps 3 s too (its first sample's limit, then its period):
  // the teardown's wait is the next such sleep.
  ASSERT_TRUE(eventually([&] { return sleeps_of(3s) >= 2; }));
  const auto sampler_sleeps = sleeps_of(3s);
  engine_.reset();  // returns at once: the teardown runs on its own thread
  // This does not race with the teardown thread: the close hangs and the clock stands still, so
  // the teardown cannot be done yet.
  EXPECT_FALSE(torn_down_->is_set());
  // The leave has to be inside the hanging close before time moves, or the deadline would be
  // tested against a leave that had not got that far.
  ASSERT_TRUE(eventually([&] { return hanging->close_calls.load() == 1; }));
  ASSERT_TRUE(sleeping_for(3s, sampler_sleeps));
  clock_.advance(2999ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(torn_down_->is_set());
  EXPECT_EQ(log_.count("leaving the room timed out"), 0u);
  // 2999 ms and 1 ms make exactly the 3 s limit.
  clock_.advance(1ms);
  EXPECT_TRUE(log_.wait_for("leaving the room timed out"));
  ASSERT_TRUE(eventually([&] { return torn_down_->is_set(); }))
      << "the hanging leave was aborted and the runtime shut down";
  EXPECT_FALSE(hanging->closed);
  EXPECT_EQ(log_.count("left the room"), 0u) << "the steps after the hang were skipped";
  EXPECT_EQ(log_.count("leaving them behind"), 0u);
}

// The clock is never advanced here, so a teardown that waited out a deadline would not finish.
TEST_F(CallLeave, DroppedEngineWithNothingPendingEndsWithoutWarning) {
  engine_->leave_call();
  ASSERT_TRUE(log_.wait_for("left the room"));
  engine_.reset();
  ASSERT_TRUE(eventually([&] { return torn_down_->is_set(); }));
  EXPECT_EQ(log_.count("leaving the room timed out"), 0u);
}

}  // namespace
}  // namespace orvix_core::call
