// The seam between start-up and the desktop's UI application.
//
// Usage (start-up, main thread):
//   Launch launch{.session = std::move(session), .urls = std::make_shared<UrlQueue>(),
//                 .credentials = keyring, .keyring_waits = waits, .links = links, .saved_token = saved};
//   if (auto ran = application.run(std::move(launch)); !ran) fatal_error(ran.error());
//
// run() creates the UI application on the main thread with the embedded assets,
// registers the platform's open-URL callback so that every URL the system asks the
// program to open is pushed into `urls` in order, waits for the saved sign-in
// (take_saved_sign_in), runs `set_up_app` with the launch once the event loop has
// started, and returns when the loop ends. Its error is the platform layer that could
// not start.
#pragma once

#include "apps/desktop/src/app/launch.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace orvix_desktop::app {

inline constexpr std::string_view kPlatformFailedMessage = "failed to initialize X11 platform";

class Application {
 public:
  virtual ~Application() = default;
  [[nodiscard]] virtual std::expected<void, std::string> run(Launch launch) = 0;
};

// The desktop's application on the UI kit: fails with kPlatformFailedMessage when no
// display can be reached, else runs set_up_app and the event loop until the app quits.
[[nodiscard]] std::unique_ptr<Application> make_desktop_application();

}  // namespace orvix_desktop::app
