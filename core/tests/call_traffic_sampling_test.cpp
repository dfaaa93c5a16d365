// Data-usage samples of a call's room are taken only when their figures certainly belong to the
// connection and the call that asked: a sample is skipped while the room reconnects, when the
// connection or the room instance changed during the request, when the call moved on, and when
// the figures came late or not at all.
#include "core/call/traffic_sampling.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/call/engine.h"
#include "core/call/traffic_meter.h"
#include "core/runtime/testing/block_on.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_stub_room.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using namespace std::chrono_literals;
using livekit::ConnectionState;

TEST(CallTrafficSampling, ASampleCountsOnlyForTheConnectionAndCallThatAskedForIt) {
  // The engine gives the sampler its state and its clock (the real one: the deadline is 50 ms).
  auto bus = livekit::testing::FakeRoomBus::create();
  auto torn_down = std::make_shared<runtime::Event>();
  auto started = Engine::start({.connector = bus->connector(), .torn_down = torn_down});
  ASSERT_TRUE(started) << started.error();
  std::unique_ptr<Engine> engine = std::move(*started);
  engine->init_state();
  const Context& context = engine->context();
  const auto move_call_on = [&] {
    auto lock = context->state->lock();
    ++context->state->state().call_generation;
  };

  struct Case {
    const char* name;
    std::function<void(test::StubRoom&)> before;  // the room as the sample starts
    std::function<void(test::StubRoom&)> during;  // what changes while the figures are asked for
    bool counted;
  };
  const auto nothing = [](test::StubRoom&) {};
  const Case cases[] = {
      {"a connected room's figures count", nothing, nothing, true},
      {"not while the room reconnects",
       [](auto& room) { room.state_now = ConnectionState::Reconnecting; }, nothing, false},
      {"the connection dropped during the request", nothing,
       [](auto& room) { room.state_now = ConnectionState::Reconnecting; }, false},
      {"the room instance changed during the request", nothing,
       [](auto& room) { room.set_sid("RM_other"); }, false},
      {"the room's sid arrived during the request", [](auto& room) { room.set_sid(std::nullopt); },
       [](auto& room) { room.set_sid("RM_r1"); }, false},
      {"the call moved on during the request", nothing, [&](auto&) { move_call_on(); }, false},
      {"the figures came after the deadline", [](auto& room) { room.hang_stats = true; }, nothing,
       false},
      {"the request failed",
       [](auto& room) { room.stats_failure = livekit::Error{livekit::ErrorKind::Internal, "x"}; },
       nothing, false},
  };
  std::vector<std::shared_ptr<test::StubRoom>> rooms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t generation = 0;
    {
      auto lock = context->state->lock();
      EngineState& state = context->state->state();
      state.traffic.emplace();
      begin_traffic_segment(*state.traffic, "RM_r1");
      generation = state.call_generation;
    }
    auto room = rooms.emplace_back(std::make_shared<test::StubRoom>());
    room->stats_answer = {.publisher = {{.type = "transport", .id = "T1", .bytes_sent = 500}},
                          .subscriber = {{.type = "transport", .id = "T2", .bytes_received = 70}}};
    c.before(*room);
    room->while_stats_asked = c.during;
    auto done = runtime::testing::block_on(
        engine->executor(), sample_traffic_with_timeout(context, room, generation, 50ms));
    ASSERT_TRUE(done && done->has_value());
    auto lock = context->state->lock();
    const TrafficMeter& meter = *context->state->state().traffic;
    EXPECT_EQ(meter.sent, c.counted ? 500u : 0u);
    EXPECT_EQ(meter.received, c.counted ? 70u : 0u);
    EXPECT_TRUE(meter.segments.empty()) << "the segment stays the call's own";
  }

  for (auto& room : rooms) room->never.set();  // the late figures come in the end
  engine.reset();
  EXPECT_TRUE(eventually([&] { return torn_down->is_set(); }));
}

}  // namespace
}  // namespace orvix_core::call
