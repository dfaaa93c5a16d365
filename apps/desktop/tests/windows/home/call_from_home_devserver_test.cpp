// A call started from home the way a person starts it, on the development server with the
// program's own parts: the Shell's call step, the service's join answer, the room client, the
// call window manager and the home window. A second person joins the room, is seen in the call,
// and when the user leaves, the call window closes and home opens on the past call.

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/tests/support/captured_log.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/support/offscreen_suite.h"
#include "apps/desktop/tests/support/signed_in_program.h"
#include "core/testing/call_test_support.h"
#include "core/testing/test_folder.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/testing/fake_window_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include <unistd.h>

namespace orvix_desktop::home {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

class CallFromHome : public desktop_test::OffscreenSuite<desktop_test::DevserverSuite<>> {
 protected:
  const orvix_core::testing::TestFolder scratch_{"orvix-call-from-home"};
  const fs::path& folder_ = scratch_.path();
  desktop_test::CapturedLog log_{spdlog::level::debug};
};

std::vector<std::string> titles(const kit::testing::FakeWindowSystem& windows) {
  std::vector<std::string> all;
  for (const auto* host : windows.hosts()) all.push_back(host->options.title);
  return all;
}

TEST_F(CallFromHome, TheCallWindowOpensTheOtherPersonIsSeenAndThePastCallReachesHome) {
  const std::string alice = signed_up("alice@example.com", "Alice").token;
  const std::string bob = signed_up("bob@example.com", "Bob").token;
  ASSERT_FALSE(alice.empty());
  ASSERT_FALSE(bob.empty());
  const Json room = ask("/api/rooms", {{"name", "Standup"}, {"kind", "public"}}, alice);
  const std::string room_id = room.value("id", "");
  ASSERT_FALSE(room_id.empty()) << room.dump();

  // The program, set up as at start with the saved session; its own hooks, host and engine.
  kit::QtExecutor executor;
  std::optional<desktop_test::SignedInProgram> alice_program;
  alice_program.emplace(executor, desktop_test::SignedInProgramOptions{
                                      .server = devserver_->service(),
                                      .name = "Alice",
                                      .token = alice,
                                      .store_file = folder_ / "local.json",
                                      .views = true});
  kit::App& app = alice_program->app;
  const kit::testing::FakeWindowSystem& windows = alice_program->windows;
  const auto shell = shell::global_shell(app);
  // The account refresh brings the room into home's list.
  ASSERT_TRUE(executor.run_until(
      [&] {
        return std::ranges::any_of(app.read(shell).store.rooms,
                                   [&](const auto& r) { return r.id == room_id; });
      },
      20s))
      << log_.text();

  // Joined from home's room list.
  home::home_actions(app).join_saved_room(app, room_id);
  ASSERT_TRUE(executor.run_until(
      [&] {
        const auto& current = app.read(shell).current_call;
        return current && app.read(current->call).leg == call::Leg::Connected;
      },
      20s))
      << log_.text();
  const kit::Entity<call::Call> call = app.read(shell).current_call->call;
  ASSERT_TRUE(executor.run_until([&] { return !app.read(shell).main_window; }, 5s))
      << "home closes when the call starts";

  // The window manager opened the call's window: the widget is not part of this build, so it
  // is the call window.
  const auto& recorded = window_manager::recorded_windows(app.read(call));
  ASSERT_TRUE(recorded.call_window);
  EXPECT_FALSE(recorded.capsule_window);
  EXPECT_EQ(titles(windows), std::vector<std::string>{"Standup \u2014 Orvix"});

  // Bob joins the same room through the service and is seen in the call.
  const Json bob_join = ask("/api/join", {{"room", room_id}}, bob);
  std::optional<desktop_test::PeerEngine> bob_engine;
  bob_engine.emplace(desktop_test::PeerJoin{.identity = bob_join.value("identity", ""),
                                            .url = bob_join.value("url", ""),
                                            .token = bob_join.value("token", "")});
  ASSERT_TRUE(bob_engine->started());
  ASSERT_TRUE(executor.run_until([&] { return app.read(call).members.size() == 1; }, 15s))
      << log_.text();
  EXPECT_EQ(app.read(app.read(call).members.front()).name, "Bob");
  ASSERT_TRUE(bob_engine->events().wait_for<orvix_core::call::event::MemberJoined>(
      std::chrono::milliseconds(10s)));

  // Alice leaves: the call window closes and home opens on the past call.
  app.update(call,
             [](call::Call& c, kit::Context<call::Call>& cx) { call::end_call_leg(c, false, cx); });
  ASSERT_TRUE(executor.run_until(
      [&] { return !app.read(shell).current_call && app.read(shell).main_window; }, 10s))
      << log_.text();
  executor.run_until([] { return false; }, 200ms);
  EXPECT_FALSE(window_manager::recorded_windows(app.read(call)).call_window);
  EXPECT_EQ(titles(windows), std::vector<std::string>{"Orvix"}) << "only home is left";
  const auto& history = app.read(shell).store.history;
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.front().room_id, room_id);
  EXPECT_EQ(history.front().people.size(), 1u);
  const home::Home* page = nullptr;
  (void)app.update_window(
      kit::WindowHandle<home::Home>(app.read(shell).main_window->id()),
      [&](home::Home& h, kit::Window&, kit::Context<home::Home>&) { page = &h; });
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->selection.kind, home::PageKind::PastCall);
  EXPECT_TRUE(bob_engine->events().wait_for<orvix_core::call::event::MemberLeft>(
      std::chrono::milliseconds(10s)));

  bob_engine->engine().leave_call();
  bob_engine.reset();
  app.quit();
  executor.run_until([] { return false; }, 200ms);
  // The program's engines tear down on threads of their own once it has gone; the process must
  // not end under them.
  alice_program.reset();
  EXPECT_TRUE(desktop_test::engine_teardowns()->wait(10s));
}

}  // namespace
}  // namespace orvix_desktop::home
