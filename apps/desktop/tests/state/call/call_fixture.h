// A Call on a fake engine, a fake host and a virtual clock, for the call tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_hold_to_talk.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "core/http/service_error.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/linux/keys/testing/fake_key_state.h"

namespace orvix_desktop::call::testing {

// The engine's word of transcript line `id` that `by` transcribed: `speaker` said `text` at
// `at_ms`; `relayed` when it came through another member.
inline orvix_core::call::event::Line line(std::string by, std::uint64_t id, std::string speaker,
                                          std::string text, std::uint64_t at_ms, bool done = true,
                                          bool relayed = false) {
  return orvix_core::call::event::Line{
      orvix_core::call::TranscriptLine{.id = id,
                                       .speaker = std::move(speaker),
                                       .at_ms = at_ms,
                                       .text = std::move(text),
                                       .done = done,
                                       .by = std::move(by)},
      relayed};
}

class CallFixture : public ::testing::Test {
 protected:
  // Makes the Call; unless `answer_join` is false its first join is answered for "me:1".
  CallFixture() { app.set_global(TalkKeys{.reader = keys}); }

  void start(bool answer_join = true, shell::Session session = {.server = "http://127.0.0.1:9",
                                                                .web = "http://127.0.0.1:9",
                                                                .name = "Me Myself",
                                                                .token = "token"}) {
    if (answer_join) host->join_answers.push_back(join_answer("me:1"));
    auto owned = std::make_unique<FakeCallEngine>();
    engine = owned.get();
    call = create_call(app, CallTarget{.room = "room-1", .name = "Standup"},
                       {.session = std::move(session), .host = host, .engine = std::move(owned)});
    executor.run_until_idle();
  }

  template <class F>
  void update(F&& fn) {
    app.update(*call, [&](Call& c, kit::Context<Call>& cx) { fn(c, cx); });
    executor.run_until_idle();
  }
  const Call& read() { return app.read(*call); }
  const Member& member(std::size_t i) { return app.read(read().members.at(i)); }
  const Member& me() { return app.read(read().me); }
  void send(EngineEvent event) {
    engine->send(std::move(event));
    executor.run_until_idle();
  }
  void connect(std::vector<std::string> present = {}) {
    send(orvix_core::call::event::Connected{"room-1", "me:1", std::move(present)});
  }

  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
  std::shared_ptr<FakeCallHost> host = std::make_shared<FakeCallHost>(executor);
  FakeCallEngine* engine = nullptr;
  // The talk key and the other keys, as hold-to-talk reads them.
  std::shared_ptr<orvix_linux::keys::testing::FakeKeyState> keys =
      std::make_shared<orvix_linux::keys::testing::FakeKeyState>();
  std::optional<kit::Entity<Call>> call;
};

}  // namespace orvix_desktop::call::testing
