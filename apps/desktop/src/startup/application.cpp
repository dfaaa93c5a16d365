#include "apps/desktop/src/startup/application.h"

#include "apps/desktop/src/logging/logger.h"

namespace orvix_desktop::startup {
namespace {

// TODO(#7): create the Qt application on the kit with the embedded icons, register the
// open-URL callback feeding `urls`, and run set_up_app with the session once the event
// loop has started.
class PendingDesktopApplication final : public Application {
 public:
  std::expected<void, std::string> run(Launch launch) override {
    logging::logger("orvix_desktop")
        ->info("no windows yet: the desktop application is not built (signed in: {}, room: {})",
               launch.session.token.has_value(), launch.session.room.has_value());
    launch.urls->close();
    return {};
  }
};

}  // namespace

std::unique_ptr<Application> make_desktop_application() {
  return std::make_unique<PendingDesktopApplication>();
}

}  // namespace orvix_desktop::startup
