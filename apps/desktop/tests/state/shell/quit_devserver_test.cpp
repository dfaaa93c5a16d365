// Quitting during a live call on the development server: the other participant sees the user
// leave, the call's record is in "local.json", and the program goes on well within 3 s.

#include "apps/desktop/src/app/default_shell_hooks.h"
#include "apps/desktop/src/app/set_up_app.h"
#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/tests/support/captured_log.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/support/offscreen_suite.h"
#include "core/store/store_file.h"
#include "core/testing/call_test_support.h"
#include "core/testing/test_folder.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <unistd.h>

namespace orvix_desktop::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs against a real media server with an offscreen interface. Each test has its own folder and
// captures the log, which is how it tells a completed leave from one that timed out.
class QuitDevserver : public desktop_test::OffscreenSuite<livekit::test::DevserverSuite> {
 protected:
  const orvix_core::testing::TestFolder scratch_{"orvix-quit"};
  // A reference into scratch_, so scratch_ has to stay declared before it.
  const fs::path& folder_ = scratch_.path();
  desktop_test::CapturedLog log_;
};

TEST_F(QuitDevserver, QuitLeavesTheCallAndKeepsItsRecord) {
  constexpr const char* kRoom = "quit-call";
  // The other participant, on an engine of its own.
  desktop_test::PeerEngine bob(server_->media_url(), kRoom, "bob:desk");
  // Bob has to be in the room before Alice starts, so that her arrival reaches him as a
  // MemberJoined event.
  ASSERT_TRUE(bob.connected(15s));

  // This program: set up as at start, signed in, the call started as a link starts it.
  kit::QtExecutor executor;
  // The executor and the window system are handed to the App by reference and by pointer. Declared
  // before it, they are destroyed after it.
  kit::testing::FakeWindowSystem windows;
  kit::App app({.executor = executor, .window_system = &windows});
  auto host = std::make_shared<call::testing::FakeCallHost>(executor);
  // The join answer the fake host will give. Its media token is made for the same room and
  // identity, so the real media server lets Alice in under the name Bob's checks look for.
  orvix_core::http::Json answer = orvix_core::http::Json::object();
  answer["identity"] = "alice:desk";
  answer["url"] = server_->media_url();
  answer["token"] = livekit::test::media_token(kRoom, "alice:desk");
  host->join_answers.push_back(answer);
  // Set before set_up_app, since the link passed there starts the call and the call needs these
  // seams. Only the host is a fake: the engine connects through a real RoomClient.
  app.set_global(call::CallSeams{
      .make_engine =
          [] {
            return call::start_engine_for_call(
                {.connector = std::make_shared<livekit::RoomClient>(),
                 .teardowns = desktop_test::engine_teardowns()});
          },
      .host = host,
  });
  ShellHooks hooks = app::default_shell_hooks();
  // Replaced by a no-op, so the sign-in given below is used without asking the service about the
  // account.
  hooks.refresh_account = [](Shell&, kit::Context<Shell>&) {};
  const fs::path store_file = folder_ / "local.json";
  auto urls = std::make_shared<UrlQueue>();
  app::set_up_app(app,
                  app::Launch{.session = {.server = "http://127.0.0.1:9",
                                          .web = "http://127.0.0.1:9",
                                          .name = "Alice",
                                          .token = "token"},
                              .urls = urls,
                              .links = {std::string("orvix://join/") + kRoom},
                              .call_teardowns = desktop_test::engine_teardowns()},
                  app::SetUpDeps{.hooks = hooks, .store_file = store_file});
  const auto shell = global_shell(app);
  // The call does not exist until the link has been handled, so the slot is tested before its leg
  // is read. Quitting before the leg is Connected would not exercise leaving a live call.
  ASSERT_TRUE(executor.run_until(
      [&] {
        const auto& current = app.read(shell).current_call;
        return current && app.read(current->call).leg == call::Leg::Connected;
      },
      20s));
  // Once Bob has seen the join, the MemberLeft he gets later can be put down to the quit.
  ASSERT_TRUE(
      bob.events().wait_for<orvix_core::call::event::MemberJoined>(std::chrono::milliseconds(10s)));

  // Only quit() lies between the two clock readings, so the measured time is how long it held this
  // thread, on the real clock.
  const auto before = std::chrono::steady_clock::now();
  app.quit();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 3s);
  EXPECT_EQ(windows.quits, 1);
  // The time limit alone would not show that the leave finished; this line in the log does.
  EXPECT_NE(log_.text().find("info orvix_desktop: left the call before quitting"),
            std::string::npos)
      << log_.text();

  // The media server told Bob that Alice left.
  EXPECT_TRUE(bob.events().wait_for<orvix_core::call::event::MemberLeft>(
      [](const auto& e) { return e.identity == "alice:desk"; }, std::chrono::milliseconds(5s)));
  // The past call is in the file.
  const auto saved =
      orvix_core::store::load_store_from(store_file, std::chrono::system_clock::now()).store;
  // Read straight from the file, not from the Shell, so the record must really have been written.
  // The assert also guards the index below.
  ASSERT_EQ(saved.history.size(), 1u);
  EXPECT_EQ(saved.history[0].room_id, kRoom);

  // Bob is still in the room and leaves it himself.
  bob.engine().leave_call();
}

}  // namespace
}  // namespace orvix_desktop::shell
