/*
 * Keeps one AccountServices value as an App global, so account code reaches the credential store
 * through the App instead of passing it along. Set-up installs the store, account_services hands
 * out that shared instance, and forget_stored_token uses it to delete a token in the background.
 */
#include "apps/desktop/src/account/account_services.h"

#include "apps/desktop/src/account/service_call.h"
#include "apps/desktop/src/credentials/credential_targets.h"
#include "apps/desktop/src/logging/logger.h"
#include "platform/kit/app.h"

namespace orvix_desktop::account {

void install_account_services(
    kit::App& app, std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials) {
  app.set_global(AccountServices{std::move(credentials)});
  // Answers still on their way at quit must not reach an executor that is gone.
  app.on_quit([](kit::App&) { stop_service_call_delivery(); }).detach();
}

AccountServices& account_services(kit::App& app) {
  // Without an earlier install this creates an entry with a null store and a zero counter, so
  // callers always get a reference.
  if (!app.has_global<AccountServices>()) app.set_global(AccountServices{});
  return app.global<AccountServices>();
}

void forget_stored_token(kit::App& app, const std::string& server) {
  // The job copies this shared pointer and the target, so neither depends on the caller's
  // arguments still existing.
  auto store = account_services(app).credentials;
  if (!store) return;
  app.executor().post_background([store, target = credentials::session_credential_target(server)] {
    if (auto removed = credentials::delete_credential(*store, target); !removed) {
      logging::logger("orvix_desktop::auth")
          ->debug("forgetting the session token: {}", removed.error().message);
    }
  });
}

}  // namespace orvix_desktop::account
