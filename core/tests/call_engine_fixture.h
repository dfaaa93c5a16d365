// A test of one call engine on a fake room bus: the test puts its rooms, tokens and people on
// `bus_`, starts the engine with the parts it fakes, and watches its events in `events_`.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "core/call/engine.h"
#include "core/runtime/event.h"
#include "core/testing/call_test_support.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call::test {

class EngineTest : public ::testing::Test {
 public:
  // Starts the engine with `deps`, on the bus unless they name a connector of their own.
  void start(EngineDeps deps = {}) {
    if (!deps.connector) deps.connector = bus_->connector();
    torn_down_ = std::make_shared<runtime::Event>();
    deps.torn_down = torn_down_;
    auto engine = Engine::start(std::move(deps));
    ASSERT_TRUE(engine) << engine.error();
    engine_ = std::move(*engine);
    events_.emplace(*engine_->take_events());
  }

  // Drops the engine and waits for its teardown thread, which must be done before the test's
  // fakes go (and before the next test logs or the process ends).
  void stop() {
    if (!engine_) return;
    engine_.reset();
    EXPECT_TRUE(orvix_core::testing::eventually([&] { return torn_down_->is_set(); }));
  }

  void TearDown() override { stop(); }

  std::shared_ptr<livekit::testing::FakeRoomBus> bus_ = livekit::testing::FakeRoomBus::create();
  std::shared_ptr<runtime::Event> torn_down_;
  std::unique_ptr<Engine> engine_;
  std::optional<orvix_core::testing::EventWatcher> events_;
};

}  // namespace orvix_core::call::test
