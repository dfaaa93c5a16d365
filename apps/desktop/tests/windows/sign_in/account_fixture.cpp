/*
 * Sets up the program with real sign-in and account refresh steps on top of the recording hooks,
 * then drives it by alternating updates with `settle()`. Tests call `set_up_account` first; the
 * later helpers work on the state it leaves.
 */
#include "apps/desktop/tests/windows/sign_in/account_fixture.h"

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/pump.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::testing {

AccountFixture::AccountFixture() { desktop_test::ensure_qt_app(); }

// The body runs before the base class and its `app` are destroyed, so answers can still be
// delivered. After 20 seconds it gives up, and the result is ignored.
AccountFixture::~AccountFixture() {
  (void)pump_until([this] { return network::app_http(app).requests_in_flight() == 0; },
                   std::chrono::seconds(20));
}

shell::ShellHooks AccountFixture::account_hooks() {
  shell::ShellHooks hooks = recording_hooks();
  hooks.open_sign_in_window = sign_in::build_sign_in_window;
  hooks.refresh_account = account::refresh_account;
  return hooks;
}

// A `launch_keyring` must be assigned before this call, as the choice between it and `keyring` is
// made here.
void AccountFixture::set_up_account(shell::Session session) {
  app::set_up_app(app,
                  app::Launch{.session = std::move(session),
                              .urls = urls,
                              .credentials = launch_keyring ? launch_keyring : keyring},
                  app::SetUpDeps{.hooks = account_hooks(), .store_file = store_file});
  settle();
}

bool AccountFixture::pump_until(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
  // Settling is the step repeated between checks of `done`, so arrived answers get applied.
  return desktop_test::pump_until([&] { settle(); }, done, limit);
}

void AccountFixture::type_into(const kit::Entity<text_input::TextInput>& field,
                               const std::string& text) {
  app.update(field, [&](text_input::TextInput& t, kit::Context<text_input::TextInput>& cx) {
    t.replace_text_in_range(std::nullopt, text, cx);
  });
  settle();
}

std::string AccountFixture::target() {
  return credentials::session_credential_target(shell().session.server);
}

}  // namespace orvix_desktop::testing
