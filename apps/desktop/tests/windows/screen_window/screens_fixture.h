// A call on a fake engine whose windows the real window manager opens with the real views of
// the screen windows and the fullscreen shares, on the kit's fake window system and the window
// layer's fake native windows, with a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/test_screens.h"
#include "apps/desktop/tests/windows/window_manager/window_manager_fixture.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/testing/fake_native_windows.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::screens_test {

namespace win = orvix_linux::window;

class ScreensFixture : public window_manager::testing::WindowManagerFixture {
 protected:
  ScreensFixture() {
    desktop_test::set_screens(system, *native, {desktop_test::main_display()});
    win::install_window_layer(app, native);
    app::register_built_views(app);
    start_call();
  }

  // Ann shares a screen; returns its entity.
  kit::Entity<call::Screen> share(const std::string& who = "ann") {
    std::optional<kit::Entity<call::Screen>> screen;
    change([&](call::Call& c, kit::Context<call::Call>& cx) {
      screen =
          call::create_screen(cx.app(), *c.engine, who + ":1", "TR_" + who, who + " Lee", nullptr);
      c.screens.push_back(*screen);
    });
    return *screen;
  }
  void stop_sharing() {
    change([](call::Call& c, kit::Context<call::Call>&) { c.screens.clear(); });
  }
  kit::testing::FakeWindowHost* host_of(kit::AnyWindowHandle h) {
    kit::WindowHostDelegate* window = app.window(h.id());
    for (auto* candidate : system.hosts()) {
      if (&candidate->delegate == window) return candidate;
    }
    return nullptr;
  }
  // Gives the window a native window on the fake at its current place, so that the layer
  // places it.
  win::NativeId make_native(kit::AnyWindowHandle h) {
    kit::testing::FakeWindowHost* fake = host_of(h);
    const auto x = static_cast<std::int32_t>(fake->origin.x);
    const auto y = static_cast<std::int32_t>(fake->origin.y);
    fake->native = native->add_window({x, y, x + static_cast<std::int32_t>(fake->size.width),
                                       y + static_cast<std::int32_t>(fake->size.height)});
    return static_cast<win::NativeId>(fake->native);
  }
  std::set<call::ScreenKey> fullscreen_set() {
    std::set<call::ScreenKey> keys;
    for (const auto& [key, window] : app.read(*call).screen_windows) keys.insert(key);
    return keys;
  }
};

}  // namespace orvix_desktop::screens_test
