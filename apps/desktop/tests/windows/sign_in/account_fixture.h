// A Shell set up with the real account steps: the real sign-in and onboarding windows, the real
// account refresh, and an in-memory keyring. Service requests go to whatever server the
// session names (the development server in the request tests); `pump_until` lets their answers
// come back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "apps/desktop/src/windows/sign_in/onboarding_window.h"
#include "apps/desktop/src/windows/sign_in/sign_in_window.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "platform/kit/app/window.h"
#include "platform/linux/testing/in_memory_credential_store.h"

namespace orvix_desktop::testing {

class AccountFixture : public ShellFixture {
 protected:
  AccountFixture();
  // Lets every service answer still on its way arrive before the executor goes.
  ~AccountFixture() override;

  // Set-up with the account's own steps and the in-memory keyring.
  void set_up_account(shell::Session session);
  shell::ShellHooks account_hooks();

  // Runs ready work, waiting in between, until `done` or `limit` (real time) has passed.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(15));

  // The open window whose root view is a V, if any.
  template <class V>
  std::optional<kit::Entity<V>> view() {
    for (const auto& handle : app.windows()) {
      if (!handle.is<V>()) continue;
      if (kit::Window* w = app.window(handle.id())) return w->root().entity.downcast<V>();
    }
    return std::nullopt;
  }
  template <class V, class F>
  void update_view(F&& fn) {
    auto v = view<V>();
    ASSERT_TRUE(v) << "the window is not open";
    app.update(*v, [&](V& view, kit::Context<V>& cx) { fn(view, cx); });
  }
  // Types `text` into `field` as the platform's text input does (a Changed event follows).
  void type_into(const kit::Entity<text_input::TextInput>& field, const std::string& text);
  [[nodiscard]] std::string target();

  std::shared_ptr<orvix_linux::credentials::InMemoryCredentialStore> keyring =
      std::make_shared<orvix_linux::credentials::InMemoryCredentialStore>();
  // The store the program is set up with when not `keyring` itself (a wrapper around it).
  std::shared_ptr<orvix_linux::credentials::CredentialStore> launch_keyring;
};

}  // namespace orvix_desktop::testing
