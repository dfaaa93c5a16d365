// Application set-up: runs once on the main thread when the UI application has started,
// before its event loop handles the first event. It loads the store, creates the Shell
// with the launch session, binds the keys, opens the first window and starts the
// deep-link task reading `launch.urls`.
#pragma once

#include "apps/desktop/src/startup/application.h"

namespace kit {
class App;
}

namespace orvix_desktop::startup {

// TODO(#7): the Shell and its set-up are not built yet; until they are, this logs that
// there is nothing to show and quits as soon as the event loop runs.
void set_up_app(kit::App& app, Launch launch);

}  // namespace orvix_desktop::startup
