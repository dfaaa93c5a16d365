// A floating widget on a Call of the fake engine, in the kit's fake window system whose windows
// get native ids on the window layer's fake native windows: one 1920 x 1080 monitor with a
// 40-pixel panel at the bottom (work area 1920 x 1040 logical, y upward from 40).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_hold_to_talk.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/test_screens.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/keys/testing/fake_key_state.h"
#include "platform/linux/window/testing/fake_native_windows.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget::testing {

namespace win = orvix_linux::window;

// Gives every window it opens a native window on `native`, at the options' place.
class NativeFakeWindowSystem : public kit::testing::FakeWindowSystem {
 public:
  explicit NativeFakeWindowSystem(win::testing::FakeNativeWindows& native) : native_(native) {}
  std::unique_ptr<kit::WindowHost> open_window(const kit::WindowOptions& options,
                                               kit::WindowHostDelegate& delegate) override {
    auto host = FakeWindowSystem::open_window(options, delegate);
    auto* fake = static_cast<kit::testing::FakeWindowHost*>(host.get());
    const kit::Point o = options.origin.value_or(kit::Point{});
    const auto x = static_cast<std::int32_t>(o.x), y = static_cast<std::int32_t>(o.y);
    fake->native = native_.add_window({x, y, x + static_cast<std::int32_t>(options.size.width),
                                       y + static_cast<std::int32_t>(options.size.height)},
                                      {}, options.show);
    return host;
  }

 private:
  win::testing::FakeNativeWindows& native_;
};

class CapsuleFixture : public ::testing::Test {
 protected:
  CapsuleFixture() {
    desktop_test::ensure_qt_app();
    app.set_global(call::TalkKeys{.reader = keys});
    desktop_test::set_screens(system, *native, {desktop_test::main_display()});
    win::install_window_layer(app, native);
    auto [started, started_engine] = call::testing::start_fake_call(app, executor, host);
    call = started;
    engine = started_engine;
  }

  // The Call connected, and these others joined (named after their identity's first part).
  void connect(const std::vector<std::string>& present) {
    engine->send(orvix_core::call::event::Connected{"room-1", "me:1", present});
    for (const std::string& identity : present) {
      std::string name = identity.substr(0, identity.find(':'));
      name[0] = static_cast<char>(std::toupper(name[0]));
      engine->send(orvix_core::call::event::MemberJoined{identity, name + " Lee"});
    }
    executor.run_until_idle();
  }
  // Connected with nobody else in the call, and nothing in the engine's log yet.
  void connect_alone() {
    connect({});
    engine->log.clear();
  }

  // A widget entity for the call, without a window.
  kit::Entity<Capsule> make_widget(float width = 240, float height = 52) {
    return app.insert(make_capsule(*call, width, height));
  }

  template <class F>
  decltype(auto) change(const kit::Entity<Capsule>& widget, F&& fn) {
    return app.update(widget, [&](Capsule& c, kit::Context<Capsule>& cx) { return fn(c, cx); });
  }

  // A logical rectangle (y upward) in the monitor's pixels (y downward).
  static win::PixelRect pixels(const Rect& r) {
    const auto x = static_cast<std::int32_t>(r.x);
    const auto top = static_cast<std::int32_t>(1080 - r.y - r.h);
    return {x, top, x + static_cast<std::int32_t>(r.w), top + static_cast<std::int32_t>(r.h)};
  }

  kit::testing::FakeExecutor executor;
  std::shared_ptr<win::testing::FakeNativeWindows> native =
      std::make_shared<win::testing::FakeNativeWindows>();
  NativeFakeWindowSystem system{*native};
  kit::App app{{.executor = executor, .window_system = &system}};
  std::shared_ptr<call::testing::FakeCallHost> host =
      std::make_shared<call::testing::FakeCallHost>(executor);
  call::testing::FakeCallEngine* engine = nullptr;
  std::shared_ptr<orvix_linux::keys::testing::FakeKeyState> keys =
      std::make_shared<orvix_linux::keys::testing::FakeKeyState>();
  std::optional<kit::Entity<call::Call>> call;
};

}  // namespace orvix_desktop::widget::testing
