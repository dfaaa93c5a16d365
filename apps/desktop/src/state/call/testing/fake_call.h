// start_fake_call: a Call to "Standup" (room "room-1") on a FakeCallEngine and a FakeCallHost, as
// the tests of the views and windows that show a call begin (make_fake_call where the test runs
// an executor of its own).
//
//   auto host = std::make_shared<FakeCallHost>(executor);
//   auto [call, engine] = start_fake_call(app, executor, host, {.connected = true});
//   engine->send(orvix_core::call::event::MemberJoined{"ann:1", "Ann Lee"});
//
// Main thread. The engine belongs to the Call: the pointer stays valid while the Call lives.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "core/http/service_error.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::call::testing {

// A join answer as the service gives it.
inline orvix_core::http::Json join_answer(const std::string& identity) {
  orvix_core::http::Json answer = orvix_core::http::Json::object();
  answer["identity"] = identity;
  answer["url"] = "ws://127.0.0.1:1";
  answer["token"] = "media-token";
  return answer;
}

struct FakeCallOptions {
  std::string name = "Me Myself";  // the signed-in person, as the session names them
  bool answer_join = true;         // false: the join request waits for an answer the test pushes
  bool connected = false;          // true: the engine has reported the call connected, alone
};

struct FakeCall {
  kit::Entity<Call> call;
  FakeCallEngine* engine;  // owned by the Call
};

// Makes the Call and runs nothing it posted, for a test on an executor of its own. Unless
// `answer_join` is false, `host` answers its first join for "me:1".
inline FakeCall make_fake_call(kit::App& app, std::shared_ptr<FakeCallHost> host,
                               FakeCallOptions options = {}) {
  if (options.answer_join) host->join_answers.push_back(join_answer("me:1"));
  auto owned = std::make_unique<FakeCallEngine>();
  FakeCallEngine* engine = owned.get();
  shell::Session session{.server = "http://127.0.0.1:9",
                         .web = "http://127.0.0.1:9",
                         .name = std::move(options.name),
                         .token = "token"};
  kit::Entity<Call> call = create_call(
      app, CallTarget{.room = "room-1", .name = "Standup"},
      {.session = std::move(session), .host = std::move(host), .engine = std::move(owned)});
  return {std::move(call), engine};
}

// The same on the fake executor: runs what the Call posted and, with `connected`, sends
// `Connected` for "me:1".
inline FakeCall start_fake_call(kit::App& app, kit::testing::FakeExecutor& executor,
                                std::shared_ptr<FakeCallHost> host, FakeCallOptions options = {}) {
  const bool connected = options.connected;
  FakeCall made = make_fake_call(app, std::move(host), std::move(options));
  executor.run_until_idle();
  if (connected) {
    made.engine->send(orvix_core::call::event::Connected{"room-1", "me:1", {}});
    executor.run_until_idle();
  }
  return made;
}

}  // namespace orvix_desktop::call::testing
