// A call started from home the way a person starts it, on the development server with the
// program's own parts: the Shell's call step, the service's join answer, the room client, the
// call window manager and the home window. A second person joins the room, is seen in the call,
// and when the user leaves, the call window closes and home opens on the past call.

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/app/default_shell_hooks.h"
#include "apps/desktop/src/app/set_up_app.h"
#include "apps/desktop/tests/support/devserver.h"
#include "core/call/detached_thread.h"
#include "core/call/engine.h"
#include "core/http/service_error.h"
#include "core/tests/call_test_support.h"
#include "platform/kit/app.h"
#include "platform/kit/qt_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/testing/offscreen_app.h"
#include "platform/kit/window.h"
#include "platform/livekit/room_client.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace orvix_desktop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = orvix_core::http::Json;

class CallFromHome : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    devserver_ = new desktop_test::Devserver(
        fs::temp_directory_path() /
        ("orvix-call-from-home-" + std::to_string(::getpid()) + ".log"));
  }
  static void TearDownTestSuite() {
    delete devserver_;
    devserver_ = nullptr;
  }
  void SetUp() override {
    if (!devserver_->running()) GTEST_SKIP() << "the development server did not start";
    kit::testing::ensure_offscreen_app();
    folder_ = fs::temp_directory_path() / ("orvix-call-from-home-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    sink->set_pattern("%l %n: %v");
    spdlog::drop_all();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
    spdlog::default_logger()->set_level(spdlog::level::debug);
  }
  void TearDown() override {
    spdlog::drop_all();
    fs::remove_all(folder_);
  }

  // A request to the service answered with 200, as JSON.
  static Json ask(const std::string& path, const Json& body, const std::string& token = {}) {
    auto answer = devserver_->request(devserver_->service() + path, "POST", body.dump(), token);
    EXPECT_TRUE(answer && answer->first == 200) << path << ": " << (answer ? answer->second : "");
    if (!answer || answer->first != 200) return Json::object();
    return Json::parse(answer->second);
  }
  // Signs `email` in with the code the service sent and names the account: the session token.
  static std::string sign_in(const std::string& email, const std::string& name) {
    return devserver_->sign_up(email, name).value_or(desktop_test::DevAccount{}).token;
  }

  static desktop_test::Devserver* devserver_;
  fs::path folder_;
  // Lives as long as the process: the call's peer connections still log through this sink
  // after the test has ended, down to the static destructors at exit.
  std::ostringstream& log_ = *new std::ostringstream;
};

desktop_test::Devserver* CallFromHome::devserver_ = nullptr;

std::vector<std::string> titles(const kit::testing::FakeWindowSystem& windows) {
  std::vector<std::string> all;
  for (const auto* host : windows.hosts()) all.push_back(host->options.title);
  return all;
}

TEST_F(CallFromHome, TheCallWindowOpensTheOtherPersonIsSeenAndThePastCallReachesHome) {
  const std::string alice = sign_in("alice@example.com", "Alice");
  const std::string bob = sign_in("bob@example.com", "Bob");
  ASSERT_FALSE(alice.empty());
  ASSERT_FALSE(bob.empty());
  const Json room = ask("/api/rooms", {{"name", "Standup"}, {"kind", "public"}}, alice);
  const std::string room_id = room.value("id", "");
  ASSERT_FALSE(room_id.empty()) << room.dump();

  // The program, set up as at start with the saved session; its own hooks, host and engine.
  kit::QtExecutor executor;
  kit::testing::FakeWindowSystem windows;
  kit::App app({.executor = executor, .window_system = &windows});
  startup::register_built_views(app);
  const fs::path store_file = folder_ / "local.json";
  startup::set_up_app(app,
                      startup::Launch{.session = {.server = devserver_->service(),
                                                  .web = devserver_->service(),
                                                  .name = "Alice",
                                                  .token = alice},
                                      .urls = std::make_shared<UrlQueue>()},
                      startup::SetUpDeps{.hooks = default_shell_hooks(), .store_file = store_file});
  const auto shell = global_shell(app);
  // The account refresh brings the room into home's list.
  ASSERT_TRUE(executor.run_until(
      [&] {
        return std::ranges::any_of(app.read(shell).store.rooms,
                                   [&](const auto& r) { return r.id == room_id; });
      },
      20s))
      << log_.str();

  // Joined from home's room list.
  home::home_actions(app).join_saved_room(app, room_id);
  ASSERT_TRUE(executor.run_until(
      [&] {
        const auto& current = app.read(shell).current_call;
        return current && app.read(current->call).leg == call::Leg::Connected;
      },
      20s))
      << log_.str();
  const kit::Entity<call::Call> call = app.read(shell).current_call->call;
  ASSERT_TRUE(executor.run_until([&] { return !app.read(shell).main_window; }, 5s))
      << "home closes when the call starts";

  // The window manager opened the call's window: the widget is not part of this build, so it
  // is the call window.
  const auto& recorded = call_windows::recorded_windows(app.read(call));
  ASSERT_TRUE(recorded.call_window);
  EXPECT_FALSE(recorded.capsule_window);
  EXPECT_EQ(titles(windows), std::vector<std::string>{"Standup \u2014 Orvix"});

  // Bob joins the same room through the service and is seen in the call.
  auto bob_torn_down = std::make_shared<orvix_core::runtime::Event>();
  auto bob_engine = orvix_core::call::Engine::start(
      {.connector = std::make_shared<livekit::RoomClient>(), .torn_down = bob_torn_down});
  ASSERT_TRUE(bob_engine);
  orvix_core::call::test::EventWatcher bob_events(*(*bob_engine)->take_events());
  (*bob_engine)->init_state();
  const Json bob_join = ask("/api/join", {{"room", room_id}}, bob);
  (*bob_engine)
      ->join_room({.identity = bob_join.value("identity", ""),
                   .url = bob_join.value("url", ""),
                   .token = bob_join.value("token", "")});
  ASSERT_TRUE(executor.run_until([&] { return app.read(call).members.size() == 1; }, 15s))
      << log_.str();
  EXPECT_EQ(app.read(app.read(call).members.front()).name, "Bob");
  ASSERT_TRUE(
      bob_events.wait_for<orvix_core::call::event::MemberJoined>(std::chrono::milliseconds(10s)));

  // Alice leaves: the call window closes and home opens on the past call.
  app.update(call,
             [](call::Call& c, kit::Context<call::Call>& cx) { call::end_call_leg(c, false, cx); });
  ASSERT_TRUE(executor.run_until(
      [&] { return !app.read(shell).current_call && app.read(shell).main_window; }, 10s))
      << log_.str();
  executor.run_until([] { return false; }, 200ms);
  EXPECT_FALSE(call_windows::recorded_windows(app.read(call)).call_window);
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
  EXPECT_TRUE(
      bob_events.wait_for<orvix_core::call::event::MemberLeft>(std::chrono::milliseconds(10s)));

  (*bob_engine)->leave_call();
  bob_engine->reset();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!bob_torn_down->is_set() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  app.quit();
  executor.run_until([] { return false; }, 200ms);
  // The call's engine tears down on a thread of its own; the process must not end under it.
  EXPECT_TRUE(orvix_core::call::wait_for_detached_threads(std::chrono::milliseconds(10s)));
}

}  // namespace
}  // namespace orvix_desktop
