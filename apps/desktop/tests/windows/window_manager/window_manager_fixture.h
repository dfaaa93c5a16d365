// A call on a fake engine whose windows the call window manager opens, on the kit's fake window
// system and the window layer's fake native windows, with a virtual clock. A fixture built on it
// sets the screens and the views, installs the window layer and starts the call (`start_call`)
// in its constructor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/testing/fake_native_windows.h"

namespace orvix_desktop::window_manager::testing {

class WindowManagerFixture : public ::testing::Test {
 protected:
  WindowManagerFixture() { desktop_test::ensure_qt_app(); }

  // Starts the call, "Me" on a fake engine.
  void start_call() {
    call = call::testing::start_fake_call(app, executor, host, {.name = "Me"}).call;
  }
  void change(const std::function<void(call::Call&, kit::Context<call::Call>&)>& fn) {
    app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) { fn(c, cx); });
  }
  // One pass of the window manager, then everything it posted.
  void sync() {
    sync_call_windows(app, *call);
    executor.run_until_idle();
  }
  const CallWindows& record() { return recorded_windows(app.read(*call)); }
  bool is_open(kit::AnyWindowHandle h) { return app.window(h.id()) != nullptr; }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::App app{{.executor = executor, .window_system = &system}};
  std::shared_ptr<orvix_linux::window::testing::FakeNativeWindows> native =
      std::make_shared<orvix_linux::window::testing::FakeNativeWindows>();
  std::shared_ptr<call::testing::FakeCallHost> host =
      std::make_shared<call::testing::FakeCallHost>(executor);
  std::optional<kit::Entity<call::Call>> call;
};

}  // namespace orvix_desktop::window_manager::testing
