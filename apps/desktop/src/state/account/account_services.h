// What the account code needs beyond the Shell: the credential store that keeps the session
// token, and the counter of live-room fetches.
//
// Usage: set-up calls `install_account_services(app, launch.credentials)` once, before the
// first account step runs; tests install an in-memory store. Main thread only; the store itself
// is called only on the keyring queue (credentials/keyring_queue.h, it may block on the
// keyring), so writes and deletes of the session token land in the order they were asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/src/services/credentials/keyring_queue.h"
#include "platform/kit/async/task.h"
#include "platform/linux/credentials/credential_store.h"

namespace kit {
class App;
}

namespace orvix_desktop::account {

struct AccountServices {
  // Null: the program runs without a keyring; writing a token then fails visibly.
  std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials;
  // Bumped by each live-room fetch; the answer carries its value.
  std::uint64_t live_requests = 0;
  // Bumped by each change of the stored session token queued; a sign-in whose write was
  // followed by another change writes its token again once it takes over.
  std::uint64_t session_token_changes = 0;
  // Code checks still running (verify_sign_in_code); quitting waits a little for them, so that a
  // cancelled sign-in is undone before the end.
  std::shared_ptr<int> code_checks = std::make_shared<int>(0);
};

inline constexpr std::chrono::seconds kQuitCodeCheckLimit{3};

void install_account_services(
    kit::App& app, std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials);
[[nodiscard]] AccountServices& account_services(kit::App& app);

// Removes the session token stored for `server`, on the keyring queue; a failure is logged
// and otherwise ignored.
void forget_stored_token(kit::App& app, const std::string& server);

inline constexpr const char* kNoCredentialStoreText = "no credential store";

// Stores `token` as the session token of `server` (removes the stored one when none): queued on
// the keyring queue at the call (`session_token_changes` counts it then); the task waits for
// the keyring's answer. Without a credential store it fails with kNoCredentialStoreText.
kit::Task<credentials::KeyringOutcome> store_session_token(kit::App& app, std::string server,
                                                           std::optional<std::string> token);

// Stores `token` as the session token of `server` like store_session_token(), and waits for
// the write's real end when the keyring answers only after its deadline
// (credentials::keyring_change_to_its_end(), with `waiting` and `wanted` as there): the keyring
// holds the token once the end is Done.
kit::Task<credentials::KeyringEnd> store_session_token_to_its_end(kit::App& app, std::string server,
                                                                  std::string token,
                                                                  std::function<void()> waiting,
                                                                  std::function<bool()> wanted);

// The session token stored for `server` (none when nothing is), read on the keyring queue: it
// lands after every change asked for before it. Without a credential store it fails as above.
kit::Task<std::expected<std::optional<std::string>, orvix_linux::credentials::CredentialError>>
read_session_token(kit::App& app, std::string server);

}  // namespace orvix_desktop::account
