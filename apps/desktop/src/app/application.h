// The seam between start-up and the desktop's UI application.
//
// Usage (start-up, main thread):
//   Launch launch{std::move(session), std::make_shared<UrlQueue>(), keyring, links, saved};
//   if (auto ran = application.run(std::move(launch)); !ran) fatal_error(ran.error());
//
// run() creates the UI application on the main thread with the embedded assets,
// registers the platform's open-URL callback so that every URL the system asks the
// program to open is pushed into `urls` in order, waits for the saved sign-in
// (take_saved_sign_in), runs `set_up_app` with the launch once the event loop has
// started, and returns when the loop ends. Its error is the platform layer that could
// not start.
#pragma once

#include "apps/desktop/src/app/saved_sign_in.h"
#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/state/shell/url_queue.h"
#include "platform/linux/credentials/credential_store.h"

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace orvix_desktop::startup {

inline constexpr std::string_view kPlatformFailedMessage = "failed to initialize X11 platform";

// What start-up hands to the application.
struct Launch {
  Session session;
  // URLs the system asks the program to open, for the deep-link task.
  std::shared_ptr<UrlQueue> urls;
  // The keyring for sign-in, sign-out and provider keys. It refuses calls on the UI
  // thread: use it from worker threads only.
  std::shared_ptr<orvix_linux::credentials::CredentialStore> credentials;
  // Links given on the command line; set-up queues them before anything else.
  std::vector<std::string> links;
  // The token saved for session.server, still being read while the UI starts. Not valid once
  // taken (or when start-up read none): session.token is then final.
  SavedSignIn saved_token;
};

// Waits for the saved sign-in being read and puts it into the session. The application calls
// it after its own set-up and before it decides which window to show.
inline void take_saved_sign_in(Launch& launch) {
  if (!launch.saved_token.valid()) return;
  if (const auto& token = launch.saved_token.get()) launch.session.token = *token;
  launch.saved_token = {};
}

class Application {
 public:
  virtual ~Application() = default;
  [[nodiscard]] virtual std::expected<void, std::string> run(Launch launch) = 0;
};

// The desktop's application on the UI kit: fails with kPlatformFailedMessage when no
// display can be reached, else runs set_up_app and the event loop until the app quits.
[[nodiscard]] std::unique_ptr<Application> make_desktop_application();

}  // namespace orvix_desktop::startup
