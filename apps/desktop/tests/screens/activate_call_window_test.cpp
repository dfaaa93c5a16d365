// Asking for the call window while it is open and minimized brings that window back.
#include "apps/desktop/src/call_window_shell/activate_call_window.h"

#include <gtest/gtest.h>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/window.h"

namespace orvix_desktop::call_window_shell {
namespace {

// An empty view, enough to have a window to open.
struct Pane {
  kit::Element render(kit::Window&, kit::Context<Pane>&) { return kit::div(); }
};

// Uses fake windows and a fake executor, so queued work runs only in run_until_idle and the
// window's state can be checked right after it.
TEST(ActivateCallWindow, RestoresAndActivatesTheOpenWindowAfterTheUpdate) {
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::App app{{.executor = executor, .window_system = &system}};
  auto window =
      app.open_window<Pane>({}, [](kit::Window&, kit::App& a) { return a.insert(Pane{}); });
  ASSERT_TRUE(window);
  // The only window opened so far, so the last host is its own.
  kit::testing::FakeWindowHost& host = *system.hosts().back();
  host.set_minimized(true);
  executor.run_until_idle();

  ASSERT_TRUE(activate_call_window(app, window->any()));
  // The call above only has to succeed; the effects on the host are checked once the queue is
  // empty.
  executor.run_until_idle();
  EXPECT_FALSE(host.minimized);
  EXPECT_TRUE(host.active);
  EXPECT_EQ(system.hosts().size(), 1u) << "no second window";

  // The handle outlives its window; asking with it must then give an error, not open a new window.
  app.close_window(window->id());
  executor.run_until_idle();
  const auto gone = activate_call_window(app, window->any());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "window not found");
}

}  // namespace
}  // namespace orvix_desktop::call_window_shell
