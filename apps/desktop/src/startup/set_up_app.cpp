#include "apps/desktop/src/startup/set_up_app.h"

#include "apps/desktop/src/logging/logger.h"
#include "platform/kit/app.h"

#include <QTimer>

namespace orvix_desktop::startup {

void set_up_app(kit::App& app, Launch launch) {
  logging::logger("orvix_desktop")
      ->info("no windows yet: the desktop's shell is not built (signed in: {}, room: {})",
             launch.session.token.has_value(), launch.session.room.has_value());
  launch.urls->close();
  QTimer::singleShot(0, [&app] { app.quit(); });
}

}  // namespace orvix_desktop::startup
