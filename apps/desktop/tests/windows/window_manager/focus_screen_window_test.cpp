// A screen tile's click brings the screen's floating window forward, on the kit's fake window
// system: only the window of that screen, and nothing once it has closed.
#include "apps/desktop/src/windows/window_manager/focus_screen_window.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::window_manager {
namespace {

struct Pane {
  kit::Element render(kit::Window&, kit::Context<Pane>&) { return kit::div(); }
};

class FocusScreenWindowTest : public ::testing::Test {
 protected:
  FocusScreenWindowTest() {
    desktop_test::ensure_qt_app();
    call = call::testing::start_fake_call(app, executor, host, {.name = "Me", .answer_join = false})
               .call;
  }
  ~FocusScreenWindowTest() override {
    call.reset();
    executor.run_until_idle();
  }

  kit::AnyWindowHandle open_pane() {
    auto opened =
        app.open_window<Pane>({}, [](kit::Window&, kit::App& app) { return app.insert(Pane{}); });
    EXPECT_TRUE(opened.has_value());
    return opened->any();
  }

  kit::testing::FakeWindowSystem system;
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor, .window_system = &system}};
  std::shared_ptr<call::testing::FakeCallHost> host =
      std::make_shared<call::testing::FakeCallHost>(executor);
  std::optional<kit::Entity<call::Call>> call;
};

TEST_F(FocusScreenWindowTest, BringsThatScreensWindowForwardAndIgnoresAClosedOne) {
  const call::ScreenKey ann{"ann:1", "TR_a"};
  const call::ScreenKey bob{"bob:1", "TR_b"};
  const kit::AnyWindowHandle ann_window = open_pane();
  const kit::AnyWindowHandle bob_window = open_pane();
  app.update(*call, [&](call::Call& c, kit::Context<call::Call>&) {
    c.windows = CallWindows{.screen_windows = {{ann, ann_window}, {bob, bob_window}}};
  });
  ASSERT_EQ(system.hosts().size(), 2u);
  kit::testing::FakeWindowHost* ann_host = system.hosts()[0];
  kit::testing::FakeWindowHost* bob_host = system.hosts()[1];
  ann_host->set_minimized(true);

  // The tile's click runs inside an update; the window comes forward after it.
  app.update(*call, [&](call::Call&, kit::Context<call::Call>&) {
    focus_screen_window(app, ann, call->downgrade());
    EXPECT_FALSE(ann_host->active);
  });
  executor.run_until_idle();
  EXPECT_TRUE(ann_host->active);
  EXPECT_FALSE(ann_host->minimized);
  EXPECT_FALSE(bob_host->active);

  // Bob's window closed; his screen's tile is clicked before the record forgets it.
  app.close_window(bob_window.id());
  executor.run_until_idle();
  focus_screen_window(app, bob, call->downgrade());
  focus_screen_window(app, {"carol:1", "TR_c"}, call->downgrade());
  executor.run_until_idle();
  EXPECT_EQ(system.hosts().size(), 1u);
}

}  // namespace
}  // namespace orvix_desktop::window_manager
