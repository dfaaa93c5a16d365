// Calls on fake engines kept by a real Shell, for the tests of pokes received, switching calls
// and leaving at quit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_hold_to_talk.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/state/call/switching.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "platform/linux/keys/testing/fake_key_state.h"

namespace orvix_desktop::call::testing {

class ShellCallsFixture : public orvix_desktop::testing::ShellFixture {
 protected:
  ShellCallsFixture() {
    app.set_global(
        TalkKeys{.reader = std::make_shared<orvix_linux::keys::testing::FakeKeyState>()});
    app.set_global(CallSeams{
        .make_engine = [this]() -> std::expected<std::unique_ptr<CallEngine>, std::string> {
          auto engine = std::make_unique<FakeCallEngine>();
          started_engines.push_back(engine.get());
          return engine;
        },
        .host = host});
  }

  // Signed in, with the program's own call steps for resuming and quitting.
  void sign_in() {
    set_up({.server = "http://127.0.0.1:1", .name = "Me", .token = "t"});
    auto& hooks = shell::shell_hooks(app);
    hooks.resume_held_call = resume_held_call;
    hooks.held_call_gone = held_call_gone;
    hooks.leave_call_at_quit = leave_call_at_quit;
  }

  // Runs `fn` in an update of the Shell, then what it queued.
  template <class F>
  void on_shell(F&& fn) {
    app.update(shell::global_shell(app),
               [&](shell::Shell& s, kit::Context<shell::Shell>& cx) { fn(s, cx); });
    settle();
  }

  // The next call started gets its join answered and connects with `others` in it.
  void expect_call(const std::string& room, std::vector<std::string> others) {
    host->join_answers.push_back(join_answer("me:" + room));
    joins_[room] = std::move(others);
  }
  // Connects the calls whose joins were answered; gives the engine of `room`'s newest call.
  FakeCallEngine& connect(const std::string& room) {
    settle();
    const auto call = find(room);
    FakeCallEngine* engine = static_cast<FakeCallEngine*>(app.read(call).engine.get());
    auto others = joins_[room];
    engine->send(orvix_core::call::event::Connected{room, "me:" + room, others});
    for (const auto& o : others) engine->send(orvix_core::call::event::MemberJoined{o, o});
    settle();
    engine->log.clear();
    return *engine;
  }
  // Starts the call of `room` as the current one, connected with `others`.
  kit::Entity<Call> enter(const std::string& room, std::vector<std::string> others) {
    expect_call(room, std::move(others));
    on_shell([&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      start_call_engine(s, {.room = room, .name = "Room " + room}, cx);
    });
    connect(room);
    return find(room);
  }

  // The user accepts a poke into `room` (the Shell's step, then what it queued).
  void move_into(const std::string& room) {
    on_shell([&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      move_into_poked_call(s, {.room = room, .name = "Room " + room}, cx);
    });
  }

  // In room-a with bob, the user accepts a poke into room-b, which connects: room-a is held.
  // Gives room-a's call.
  kit::Entity<Call> hold_a_in_b() {
    auto a = enter("room-a", {"bob:1"});
    expect_call("room-b", {"cid:1"});
    move_into("room-b");
    connect("room-b");
    return a;
  }

  // The current, held or ending call of `room`.
  kit::Entity<Call> find(const std::string& room) {
    const shell::Shell& s = shell();
    std::vector<const shell::CallSlot*> slots;
    if (s.current_call) slots.push_back(&*s.current_call);
    if (s.held_call) slots.push_back(&*s.held_call);
    for (const auto& slot : s.ending_calls) slots.push_back(&slot);
    for (const auto* slot : slots) {
      if (app.read(slot->call).room == room) return slot->call;
    }
    ADD_FAILURE() << "no call of " << room;
    return slots.front()->call;
  }
  FakeCallEngine& engine_of(const kit::Entity<Call>& call) {
    return *static_cast<FakeCallEngine*>(app.read(call).engine.get());
  }
  std::string current_room() {
    return shell().current_call ? app.read(shell().current_call->call).room : "";
  }
  std::string held_room() {
    return shell().held_call ? app.read(shell().held_call->call).room : "";
  }

  std::shared_ptr<FakeCallHost> host = std::make_shared<FakeCallHost>(executor);
  std::vector<FakeCallEngine*> started_engines;

 private:
  std::map<std::string, std::vector<std::string>> joins_;
};

}  // namespace orvix_desktop::call::testing
