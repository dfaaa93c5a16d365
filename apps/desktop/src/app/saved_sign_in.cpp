/*
 * Runs the keyring read in an async task and shares its result, turning a failed read into a
 * logged warning and an empty value.
 */
#include "apps/desktop/src/app/saved_sign_in.h"

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/logging/logger.h"

namespace orvix_desktop::app {

SavedSignIn start_reading_saved_sign_in(orvix_linux::credentials::CredentialStore& store,
                                        std::string server) {
  // The async policy forces a thread of its own; the default one could put the read off until the
  // first wait. The server text is moved in, while the store is only referenced.
  return std::async(std::launch::async,
                    [&store, server = std::move(server)]() -> std::optional<std::string> {
                      auto token = credentials::read_credential(
                          store, credentials::session_credential_target(server));
                      if (token) return std::move(*token);
                      // Sign-in will say why it cannot save.
                      logging::logger(logging::Target::Program)
                          ->warn("no saved sign-in: {}", token.error().message);
                      return std::nullopt;
                    })
      .share();
}

}  // namespace orvix_desktop::app
