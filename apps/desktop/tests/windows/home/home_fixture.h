// A home window on the kit's fake executor and window system, over a Shell made by the test
// (no set-up), with recording home actions and calls on the call's fake engine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_clipboard.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home::testing {

class HomeFixture : public ::testing::Test {
 protected:
  HomeFixture();
  // Waits for the service requests the test started to end (see HttpRuntime::requests_in_flight).
  ~HomeFixture() override;

  // Opens the home window as the Shell's builder does and lets it render.
  void open();
  void settle();
  // Settles, waiting in between, until `done` holds or `limit` of real time has passed: for
  // answers of real servers and engines on threads of their own.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The laid-out tree of the home window.
  kit::Element& tree();
  [[nodiscard]] const Home& home();
  [[nodiscard]] const shell::Shell& shell() { return app.read(shell::global_shell(app)); }
  template <class F>
  void update_shell(F&& fn) {
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      fn(s);
      cx.notify();
    });
    settle();
  }
  template <class F>
  void update_home(F&& fn) {
    (void)app.update_window(*window,
                            [&](Home& h, kit::Window&, kit::Context<Home>& cx) { fn(h, cx); });
    settle();
  }
  // A Call into `room`, made current (or put on hold), connected when `connect` is set.
  kit::Entity<call::Call> make_call(const std::string& room, const std::string& name, bool connect);
  // Presses the element with `id` in the home window.
  void press(const kit::ElementId& id);
  // The texts under the element with `id`, depth first.
  std::vector<std::string> texts(const kit::ElementId& id);

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem windows;
  kit::testing::FakeClipboard clipboard;
  kit::App app{{.executor = executor, .window_system = &windows, .clipboard = &clipboard}};
  std::optional<kit::WindowHandle<Home>> window;
  std::vector<std::string> actions;  // what the presses asked for
  std::vector<shell::CallRequest> started_calls;
  int account_refreshes = 0;
  std::vector<kit::EntityId> synced_calls;  // calls whose windows were asked to follow
  std::shared_ptr<call::testing::FakeCallHost> call_host;
};

}  // namespace orvix_desktop::home::testing
