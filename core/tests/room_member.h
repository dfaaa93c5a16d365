// One call engine on the real room client, joined to a room of a development server, with the
// events it sent; for the tests that put two or more engines in a call together.
//
//   auto alice = call::test::join_room_as(*server_, "camera-call", "alice");
//   ASSERT_TRUE(alice->engine);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/call/engine.h"
#include "core/runtime/event.h"
#include "core/tests/call_test_support.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"

namespace orvix_core::call::test {

// The engine's teardown runs on a thread of its own: the member waits for it, so that nothing of
// the engine is left running when the test ends. A test that resets `engine` itself waits for
// `torn_down` itself.
struct RoomMember {
  std::shared_ptr<runtime::Event> torn_down = std::make_shared<runtime::Event>();
  std::unique_ptr<Engine> engine;
  std::optional<EventWatcher> events;

  RoomMember() = default;
  RoomMember(const RoomMember&) = delete;
  ~RoomMember() {
    if (!engine) return;
    engine.reset();
    EXPECT_TRUE(eventually([&] { return torn_down->is_set(); }, std::chrono::seconds(10)));
  }
};

// Starts an engine with `deps` (a room client of its own unless they name a connector; its
// `torn_down` is the member's) and joins `room` on `server` as `identity`, waiting up to 15 s
// for the engine to say it is connected. The member's engine is null when the engine did not
// start; either failure fails the test.
inline std::unique_ptr<RoomMember> join_room_as(const livekit::test::DevserverProcess& server,
                                                const std::string& room,
                                                const std::string& identity, EngineDeps deps = {}) {
  auto member = std::make_unique<RoomMember>();
  if (!deps.connector) deps.connector = std::make_shared<livekit::RoomClient>();
  deps.torn_down = member->torn_down;
  auto engine = Engine::start(std::move(deps));
  EXPECT_TRUE(engine) << identity << ": " << (engine ? "" : engine.error());
  if (!engine) return member;
  member->engine = std::move(*engine);
  member->events.emplace(*member->engine->take_events());
  member->engine->init_state();
  member->engine->join_room({.identity = identity,
                             .url = server.media_url(),
                             .token = livekit::test::media_token(room, identity)});
  EXPECT_TRUE(member->events->wait_for<event::Connected>(std::chrono::milliseconds(15000)))
      << identity;
  return member;
}

}  // namespace orvix_core::call::test
