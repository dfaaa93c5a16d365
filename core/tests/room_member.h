// One call engine on the real room client, joined to a room of a development server, with the
// events it sent; for the tests that put two or more engines in a call together.
//
//   call::test::RoomMember alice(*server_, "camera-call", "alice");
//   auto bob = call::test::join_room_as(*server_, "camera-call", "bob");
//   ASSERT_TRUE(alice.engine && bob->engine);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/call/audio_tap.h"
#include "core/call/engine.h"
#include "core/call/engine_state.h"
#include "core/runtime/event.h"
#include "core/testing/call_test_support.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"

namespace orvix_core::call::test {

// The engine's teardown runs on a thread of its own: the member waits for it, so that nothing of
// the engine is left running when the test ends. A test that resets `engine` itself waits for
// `torn_down` itself.
struct RoomMember {
  std::shared_ptr<runtime::Event> torn_down = std::make_shared<runtime::Event>();
  std::unique_ptr<Engine> engine;
  std::optional<orvix_core::testing::EventWatcher> events;

  // Starts an engine with `deps` (a room client of its own unless they name a connector; its
  // `torn_down` is the member's) and joins `room` on `server` as `identity`, waiting up to 15 s
  // for the engine to say it is connected. `engine` is null when the engine did not start;
  // either failure fails the test.
  RoomMember(const livekit::test::DevserverProcess& server, const std::string& room,
             const std::string& identity, EngineDeps deps = {}) {
    if (!deps.connector) deps.connector = std::make_shared<livekit::RoomClient>();
    deps.torn_down = torn_down;
    auto started = Engine::start(std::move(deps));
    EXPECT_TRUE(started) << identity << ": " << (started ? "" : started.error());
    if (!started) return;
    engine = std::move(*started);
    events.emplace(*engine->take_events());
    engine->init_state();
    engine->join_room({.identity = identity,
                       .url = server.media_url(),
                       .token = livekit::test::media_token(room, identity)});
    EXPECT_TRUE(events->wait_for<event::Connected>(std::chrono::milliseconds(15000))) << identity;
  }
  RoomMember(const RoomMember&) = delete;
  ~RoomMember() { quit(); }

  // Ends the engine, as quitting the program does, and waits for its teardown.
  void quit() {
    if (!engine) return;
    engine.reset();
    EXPECT_TRUE(orvix_core::testing::eventually([&] { return torn_down->is_set(); },
                                                std::chrono::seconds(10)));
  }

  [[nodiscard]] std::shared_ptr<livekit::Room> room() const {
    auto lock = engine->state_handle()->lock();
    return engine->state_handle()->state().room;
  }
  // The tap the capture hook feeds while the microphone is on.
  [[nodiscard]] std::shared_ptr<AudioTap> tap() const {
    auto lock = engine->state_handle()->lock();
    return engine->state_handle()->state().mic_sink;
  }
};

// The same member, held apart from the test's scope.
inline std::unique_ptr<RoomMember> join_room_as(const livekit::test::DevserverProcess& server,
                                                const std::string& room,
                                                const std::string& identity, EngineDeps deps = {}) {
  return std::make_unique<RoomMember>(server, room, identity, std::move(deps));
}

}  // namespace orvix_core::call::test
