/*
 * Puts participants into a room of the development server in two ways. join_devserver_call()
 * builds a desktop Call whose fake host hands out a scripted join answer, while PeerEngine runs a
 * bare core engine. Both connect through a real RoomClient and register their teardown with
 * engine_teardowns(). The peer's methods that write or send take the room from the engine's state,
 * so wait for connected() before calling them.
 */
#include "apps/desktop/tests/support/devserver_calls.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "core/call/attributes.h"
#include "core/call/engine_camera.h"
#include "core/call/transcript_send.h"
#include "core/camera/camera_start.h"
#include "core/runtime/testing/block_on.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"

namespace desktop_test {

namespace call = orvix_desktop::call;

kit::Entity<call::Call> join_devserver_call(kit::App& app, kit::Executor& executor,
                                            const DevserverCallJoin& join) {
  auto host = std::make_shared<call::testing::FakeCallHost>(executor);
  orvix_core::http::Json answer = orvix_core::http::Json::object();
  answer["identity"] = join.identity;
  answer["url"] = join.media_url;
  answer["token"] = livekit::test::media_token(join.room, join.identity);
  if (!join.room_name.empty()) answer["room_name"] = join.room_name;
  // Queued before create_call(), since the Call joins at once and needs its answer ready.
  host->join_answers.push_back(answer);
  auto engine = call::start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>(),
                                             .torn_down = join.torn_down,
                                             .teardowns = engine_teardowns()});
  if (!engine) throw std::runtime_error("the call's engine did not start: " + engine.error());
  return call::create_call(app, {.room = join.room, .name = join.room_name},
                           {.session = {.server = "http://127.0.0.1:9",
                                        .web = "http://127.0.0.1:9",
                                        .name = join.name,
                                        .token = "token"},
                            .host = host,
                            .engine = std::move(*engine)});
}

PeerEngine::PeerEngine(const std::string& media_url, const std::string& room,
                       const std::string& identity)
    : PeerEngine(PeerJoin{.identity = identity,
                          .url = media_url,
                          .token = livekit::test::media_token(room, identity)}) {}

// After a failed start engine_ is null and events_ is empty; started() and the guards in the other
// methods rest on that.
PeerEngine::PeerEngine(const PeerJoin& join) {
  auto started =
      orvix_core::call::Engine::start({.connector = std::make_shared<livekit::RoomClient>(),
                                       .torn_down = torn_down_,
                                       .teardowns = engine_teardowns()});
  // EXPECT rather than ASSERT, which GoogleTest does not allow in a constructor.
  EXPECT_TRUE(started);
  if (!started) return;
  engine_ = std::move(*started);
  // The events are taken before join_room(), so the watcher is already in place when the
  // connection is reported.
  events_.emplace(*engine_->take_events());
  engine_->init_state();
  // Switched off before joining, so a listener does not enter the room with its microphone on.
  if (!join.mic) engine_->set_mic(false);
  engine_->join_room({.identity = join.identity, .url = join.url, .token = join.token});
}

PeerEngine::~PeerEngine() {
  if (!engine_) return;
  // Dropping the engine starts a teardown that can outlast this line; the shared torn_down_ event
  // tells when it is over.
  engine_.reset();
  EXPECT_TRUE(orvix_core::testing::eventually([&] { return torn_down_->is_set(); },
                                              std::chrono::seconds(10)));
}

bool PeerEngine::connected(std::chrono::milliseconds limit) {
  return events_ && events_->wait_for<orvix_core::call::event::Connected>(limit).has_value();
}

namespace {

// Copies the pointer under the state's lock and lets the lock go on return. The caller can then
// block on the room without holding the state, and its copy keeps the room alive meanwhile. Null
// while the engine has no room.
std::shared_ptr<livekit::Room> room_of(orvix_core::call::Engine& engine) {
  auto lock = engine.state_handle()->lock();
  return engine.state_handle()->state().room;
}

}  // namespace

bool PeerEngine::starts_camera() {
  if (!engine_) return false;
  const auto context = engine_->context();
  // Takes the next request number and records it as the current start in one locked step: with
  // camera_requests at 4, both fields become 5 and start_camera gets 5. The lambda ends the lock
  // before the task is spawned.
  const auto number = [&] {
    auto lock = context->state->lock();
    auto& state = context->state->state();
    state.camera_start = ++state.camera_requests;
    return *state.camera_start;
  }();
  (void)context->tasks.spawn(
      orvix_core::camera::start_camera(orvix_core::call::engine_camera(context), number));
  // True says only that the start was spawned, not that a camera is running.
  return true;
}

bool PeerEngine::sets(std::string_view key, std::string value) {
  if (!engine_) return false;
  std::shared_ptr<livekit::Room> room = room_of(*engine_);
  if (!room) return false;
  // Blocks the test's thread while the engine's executor runs the write.
  auto done = orvix_core::runtime::testing::block_on(
      engine_->executor(),
      orvix_core::call::set_attribute_with_timeout(room, std::string(key), std::move(value)));
  // The result is nested three deep, and each layer must hold a value; the order of the checks
  // keeps an empty one from being dereferenced.
  return done && done->has_value() && done->value().has_value();
}

// The ability is written first, and if that fails the second attribute is not written. For model
// "m" the values are "m" and "m@1".
bool PeerEngine::transcribes_with(const std::string& model) {
  return sets(orvix_core::call::kCanTranscribeAttribute, model) &&
         sets(orvix_core::call::kTranscribingAttribute, model + "@1");
}

bool PeerEngine::says(std::vector<orvix_core::call::TranscriptLine> lines) {
  if (!engine_) return false;
  std::shared_ptr<livekit::Room> room = room_of(*engine_);
  if (!room) return false;
  using orvix_core::call::TranscriptMessage;
  // Works as in sets(): the room is copied out first, then the thread blocks on the send, and an
  // empty layer in the result gives false.
  auto done = orvix_core::runtime::testing::block_on(
      engine_->executor(),
      orvix_core::call::send_transcript_ask(
          room, TranscriptMessage{TranscriptMessage::Lines{std::move(lines)}}, std::nullopt));
  return done && done->has_value() && done->value().has_value();
}

}  // namespace desktop_test
