// What the account code needs beyond the Shell: the credential store that keeps the session
// token, and the counter of live-room fetches.
//
// Usage: set-up calls `install_account_services(app, launch.credentials)` once, before the
// first account step runs; tests install an in-memory store. Main thread only; the store itself
// is called only on background threads (it may block on the keyring).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
};

void install_account_services(
    kit::App& app, std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials);
[[nodiscard]] AccountServices& account_services(kit::App& app);

// Removes the session token stored for `server`, on a background thread; a failure is logged
// and otherwise ignored.
void forget_stored_token(kit::App& app, const std::string& server);

}  // namespace orvix_desktop::account
