// Quitting on SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal): the
// signal becomes an ordinary quit on the main thread, so calls are left and the store is
// saved as when the user quits.
//
// Usage (program set-up, main thread, once the Qt application exists):
//   install_quit_on_signals(app);
#pragma once

namespace kit {
class App;
}

namespace orvix_desktop::shell {

// Does nothing without a Qt application object.
void install_quit_on_signals(kit::App& app);

}  // namespace orvix_desktop::shell
