// Running the program's UI: QApplication, the bundled font, the Qt executor, window system and
// clipboard, and the App, on the calling (main) thread.
//
// Usage (main):
//   return kit::run_application(argc, argv, {.assets = embedded_assets},
//                               [session](kit::App& app) { set_up_app(app, session); });
// `set_up` runs once before the event loop handles its first event. The loop ends when the App
// quits (App::quit); closing the last window does not end it by itself: the program decides.
#pragma once

#include <functional>

#include "platform/kit/paint/svg_cache.h"

namespace kit {

class App;

// The status the process ends with when the display has gone away (as Qt's xcb platform ends
// it): the App's display-lost observers have run, and static destructors do not.
inline constexpr int kDisplayLostExitStatus = 1;

struct ApplicationOptions {
  AssetSource assets;
};

// Returns the event loop's exit status.
int run_application(int& argc, char** argv, ApplicationOptions options,
                    const std::function<void(App&)>& set_up);

}  // namespace kit
