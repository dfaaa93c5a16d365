/*
 * Keeps one AccountServices record on the app and routes reads and changes of the stored session
 * token through the keyring queue. A function that changes a token looks for a credential store,
 * raises `session_token_changes`, and then queues a closure owning everything it needs. Reads take
 * the same queue but leave the counter alone, since they change nothing. The `code_checks` count
 * in the same record lets the quit handler wait for sign-in checks.
 */
#include "apps/desktop/src/state/account/account_services.h"

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/credentials/keyring_queue.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/executor.h"

namespace orvix_desktop::account {

void install_account_services(
    kit::App& app, std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials) {
  app.set_global(AccountServices{std::move(credentials)});
  // The handler copies the shared pointer, so the counter stays alive while other tasks run during
  // the wait.
  app.on_quit([](kit::App& a) {
       // A code check still running puts the keyring back and revokes its session first.
       const auto checks = account_services(a).code_checks;
       // The wait is skipped at zero. Otherwise it ends when the count reaches 0 or when the 3
       // seconds of kQuitCodeCheckLimit are over; the result is ignored because quitting goes on
       // either way.
       if (*checks > 0) {
         (void)a.executor().run_until([&] { return *checks == 0; }, kQuitCodeCheckLimit);
       }
     })
      .detach();
}

AccountServices& account_services(kit::App& app) {
  // Created on first use, with a null store, so callers can rely on the reference even when
  // nothing was installed. The token functions then take their no-store path.
  if (!app.has_global<AccountServices>()) app.set_global(AccountServices{});
  return app.global<AccountServices>();
}

namespace {

// The keyring step that leaves `token` (or nothing) stored under `target`.
std::function<credentials::KeyringOutcome()> session_token_change(
    std::shared_ptr<orvix_linux::credentials::CredentialStore> store, std::string target,
    std::optional<std::string> token) {
  // The closure runs later on the queue's thread, so it owns its values and touches neither the
  // app nor AccountServices, which belong to the main thread.
  return [store = std::move(store), target = std::move(target),
          token = std::move(token)]() -> credentials::KeyringOutcome {
    // The test is whether a token is present, not whether it has text: an empty string is still
    // written, and only nullopt deletes.
    return token ? credentials::write_credential(*store, target, *token)
                 : credentials::delete_credential(*store, target);
  };
}

// A coroutine, so that a plain function can hand back an immediate failure in the same task type
// as a queued change.
kit::Task<credentials::KeyringOutcome> refused(std::string text) {
  co_return std::unexpected(credentials::CredentialError{
      credentials::CredentialError::Kind::Unavailable, std::move(text)});
}

kit::Task<credentials::KeyringEnd> not_stored(std::string text) {
  co_return credentials::KeyringEnd{credentials::KeyringEnd::Kind::Failed, std::move(text)};
}

using StoredToken = std::expected<std::optional<std::string>, credentials::CredentialError>;

kit::Task<StoredToken> unread(std::string text) {
  co_return std::unexpected(
      credentials::CredentialError{credentials::CredentialError::Kind::Unavailable, std::move(text)});
}

kit::Task<StoredToken> read_from_queue(kit::App& app,
                                       std::shared_ptr<credentials::CredentialStore> store,
                                       std::string target) {
  // Written on the queue's thread before its outcome comes back to the main thread.
  auto found = std::make_shared<std::optional<std::string>>();
  // A KeyringOutcome carries only success or an error, so the token itself travels through
  // `found`, which the closure and this coroutine both own.
  auto read = credentials::keyring_change(
      app, [store = std::move(store), target = std::move(target),
            found]() -> credentials::KeyringOutcome {
        auto stored = credentials::read_credential(*store, target);
        if (!stored) return std::unexpected(std::move(stored.error()));
        *found = std::move(*stored);
        return {};
      });
  // `found` may be read only after this await; before it, the queue's thread may still be writing.
  auto outcome = co_await read;
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  // An empty optional here is a success: the keyring answered and holds nothing for this server.
  co_return std::move(*found);
}

}  // namespace

void forget_stored_token(kit::App& app, const std::string& server) {
  auto& services = account_services(app);
  if (!services.credentials) return;
  // Counted when queued, not when finished. If a sign-in's write raised the count to 5 and this
  // call makes it 6, the sign-in can tell that another change came after its own.
  ++services.session_token_changes;
  credentials::queue_keyring_change(
      app,
      session_token_change(services.credentials, credentials::session_credential_target(server),
                           std::nullopt),
      [](kit::App&, credentials::KeyringOutcome removed) {
        if (!removed) {
          logging::logger(logging::Target::Account)
              ->debug("forgetting the session token: {}", removed.error().message);
        }
      });
}

kit::Task<credentials::KeyringOutcome> store_session_token(kit::App& app, std::string server,
                                                           std::optional<std::string> token) {
  // This is a plain function rather than a coroutine, so the check, the count and the queueing
  // happen during the call, whenever the returned task is awaited.
  auto& services = account_services(app);
  if (!services.credentials) return refused(std::string(kNoCredentialStoreText));
  ++services.session_token_changes;
  return credentials::keyring_change(
      app, session_token_change(services.credentials,
                                credentials::session_credential_target(server), std::move(token)));
}

kit::Task<credentials::KeyringEnd> store_session_token_to_its_end(kit::App& app, std::string server,
                                                                  std::string token,
                                                                  std::function<void()> waiting,
                                                                  std::function<bool()> wanted) {
  auto& services = account_services(app);
  if (!services.credentials) return not_stored(std::string(kNoCredentialStoreText));
  ++services.session_token_changes;
  std::string target = credentials::session_credential_target(server);
  // Tells whether the write took effect by reading the token back: another token or none gives
  // false, a failed read gives the error. It copies `target` and `token` and must be built before
  // both are moved into the change below.
  auto landed = [store = services.credentials, target,
                 token]() -> std::expected<bool, credentials::CredentialError> {
    auto stored = credentials::read_credential(*store, target);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return *stored == token;
  };
  return credentials::keyring_change_to_its_end(
      app,
      {.change = session_token_change(services.credentials, std::move(target), std::move(token)),
       .landed = std::move(landed),
       .waiting = std::move(waiting),
       .wanted = std::move(wanted)});
}

kit::Task<StoredToken> read_session_token(kit::App& app, std::string server) {
  auto& services = account_services(app);
  if (!services.credentials) return unread(std::string(kNoCredentialStoreText));
  return read_from_queue(app, services.credentials, credentials::session_credential_target(server));
}

}  // namespace orvix_desktop::account
