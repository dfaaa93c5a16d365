// Calls on real engines in a room of the development server, for the tests of several people
// meeting there: a desktop's Call (the program's own Call on a real engine, joined through its
// fake host's scripted join answer with a media token for the room), and another participant's
// engine of its own (a camera, a shared screen, or a computer that transcribes).
//
//   desktop_test::PeerEngine alice(server_->media_url(), kRoom, "alice");
//   ASSERT_TRUE(alice.connected(15s));
//   auto call = desktop_test::join_devserver_call(
//       app, executor, {.media_url = server_->media_url(), .room = kRoom, .identity = "bob"});
//
// The test's thread; the desktop's App runs on the executor the test gives.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "core/call/engine.h"
#include "core/call/transcript_message.h"
#include "core/runtime/event.h"
#include "core/testing/call_test_support.h"
#include "platform/kit/app/app.h"

namespace desktop_test {

struct DevserverCallJoin {
  std::string media_url;
  std::string room;
  std::string identity;
  std::string name = "Bob Builder";  // the session's name
  std::string room_name;             // the join answer's room name; empty: none
  // Set once the Call's engine has been torn down; none: not watched.
  std::shared_ptr<orvix_core::runtime::Event> torn_down;
};

// A desktop's Call, created in `app` and joining at once. Throws (failing the test) when its
// engine does not start.
[[nodiscard]] kit::Entity<orvix_desktop::call::Call> join_devserver_call(
    kit::App& app, kit::Executor& executor, const DevserverCallJoin& join);

// Where and as whom another participant joins: the media server's address, the identity and its
// token, as a service's join answer gives them.
struct PeerJoin {
  std::string identity;
  std::string url;  // ws://...
  std::string token;
  bool mic = true;  // false: it only listens
};

// Another participant: a core engine of its own that joins `room` as `identity` (with a media
// token of the development key), or as `join` says, when made.
// The speech model a peer that transcribes says it uses: one of the catalogue's.
inline constexpr const char* kPeerTranscribes = "parakeet-tdt-0.6b-v3";

class PeerEngine {
 public:
  PeerEngine(const std::string& media_url, const std::string& room, const std::string& identity);
  explicit PeerEngine(const PeerJoin& join);
  // Drops the engine and waits (at most 10 s) for its teardown.
  ~PeerEngine();
  PeerEngine(const PeerEngine&) = delete;

  [[nodiscard]] bool started() const { return engine_ != nullptr; }
  [[nodiscard]] orvix_core::call::Engine& engine() { return *engine_; }
  [[nodiscard]] orvix_core::testing::EventWatcher& events() { return *events_; }
  // Whether the engine has reported its connection (its room is usable only then), waiting at
  // most `limit` for it.
  [[nodiscard]] bool connected(std::chrono::milliseconds limit = std::chrono::milliseconds(0));
  // Starts its camera as the engine's camera command does: a synthetic one while the test has
  // ORVIX_FAKE_CAMERA set. False while it holds no engine.
  bool starts_camera();
  // Writes an attribute through its room; false while it holds none.
  [[nodiscard]] bool sets(std::string_view key, std::string value);
  // Says in its attributes that it can transcribe with `model` and transcribes the call with it,
  // as the computer that transcribes for everyone does; false while it holds no engine.
  [[nodiscard]] bool transcribes_with(const std::string& model = kPeerTranscribes);
  // Sends transcript lines to everyone in the room; false while it holds none.
  [[nodiscard]] bool says(std::vector<orvix_core::call::TranscriptLine> lines);

 private:
  std::shared_ptr<orvix_core::runtime::Event> torn_down_ =
      std::make_shared<orvix_core::runtime::Event>();
  std::unique_ptr<orvix_core::call::Engine> engine_;
  std::optional<orvix_core::testing::EventWatcher> events_;
};

}  // namespace desktop_test
