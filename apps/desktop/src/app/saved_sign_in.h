// The saved sign-in, read from the keyring on a thread of its own while the UI starts: the
// keyring answers over D-Bus (a session, a search, the secret), which takes about as long as
// the UI's own set-up. The application waits for it before it decides which window to show,
// so a saved session is always found first.
//
// Usage:
//   SavedSignIn saved = start_reading_saved_sign_in(keyring, session.server);
//   ...                                      // the UI starts meanwhile
//   session.token = saved.get();             // none: nothing saved, or no keyring answered
#pragma once

#include "platform/linux/credentials/credential_store.h"

#include <future>
#include <optional>
#include <string>

namespace orvix_desktop::app {

using SavedSignIn = std::shared_future<std::optional<std::string>>;

// Starts reading the token saved for `server`. `store` must outlive the result's wait. A keyring
// that does not answer gives none and logs why (the run goes on signed out).
[[nodiscard]] SavedSignIn start_reading_saved_sign_in(
    orvix_linux::credentials::CredentialStore& store, std::string server);

}  // namespace orvix_desktop::app
