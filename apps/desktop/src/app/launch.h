// What start-up hands to the application and the application to set_up_app: the session, the
// links to open, the keyring and the saved sign-in still being read.
#pragma once

#include "apps/desktop/src/app/saved_sign_in.h"
#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/state/shell/url_queue.h"
#include "core/call/detached_thread.h"
#include "platform/linux/credentials/credential_store.h"
#include "platform/linux/credentials/keyring_worker.h"

#include <memory>
#include <string>
#include <vector>

namespace orvix_desktop::app {

// What start-up hands to the application.
struct Launch {
  shell::Session session;
  // URLs the system asks the program to open, for the deep-link task.
  std::shared_ptr<shell::UrlQueue> urls;
  // The keyring for sign-in, sign-out and provider keys. It refuses calls on the UI
  // thread: use it from worker threads only.
  std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials;
  // The waits of the program's keyring calls, which the App's quit ends; none when the keyring
  // is not the program's (a test's App).
  std::shared_ptr<orvix_linux::credentials::KeyringWaits> keyring_waits;
  // Links given on the command line; set-up queues them before anything else.
  std::vector<std::string> links;
  // The token saved for session.server, still being read while the UI starts. Not valid once
  // taken (or when start-up read none): session.token is then final.
  SavedSignIn saved_token;
  // Counts the teardown threads of the calls' engines, which end after the App: whoever runs
  // the App waits for them before the process ends.
  std::shared_ptr<orvix_core::call::DetachedThreads> call_teardowns =
      std::make_shared<orvix_core::call::DetachedThreads>();
};

// Waits for the saved sign-in being read and puts it into the session. The application calls
// it after its own set-up and before it decides which window to show.
inline void take_saved_sign_in(Launch& launch) {
  if (!launch.saved_token.valid()) return;
  if (const auto& token = launch.saved_token.get()) launch.session.token = *token;
  launch.saved_token = {};
}

}  // namespace orvix_desktop::app
