// The seam between start-up and the desktop's UI application.
//
// Usage (start-up, main thread):
//   auto urls = std::make_shared<UrlQueue>();
//   if (auto ran = application.run(std::move(session), urls); !ran) fatal_error(ran.error());
//
// run() creates the UI application on the main thread with the embedded assets,
// registers the platform's open-URL callback so that every URL the system asks the
// program to open is pushed into `urls` in order, runs `set_up_app` with the session and
// the queue once the event loop has started, and returns when the loop ends. Its error
// is the platform layer that could not start.
#pragma once

#include "apps/desktop/src/startup/session.h"
#include "apps/desktop/src/startup/url_queue.h"

#include <expected>
#include <memory>
#include <string>

namespace orvix_desktop::startup {

inline constexpr std::string_view kPlatformFailedMessage = "failed to initialize X11 platform";

class Application {
 public:
  virtual ~Application() = default;
  [[nodiscard]] virtual std::expected<void, std::string> run(Session session,
                                                             std::shared_ptr<UrlQueue> urls) = 0;
};

// The desktop's application. Until the UI application lands it only logs that there is
// nothing to show yet and returns.
[[nodiscard]] std::unique_ptr<Application> make_desktop_application();

}  // namespace orvix_desktop::startup
