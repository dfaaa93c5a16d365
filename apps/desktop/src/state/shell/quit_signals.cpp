/*
 * Turns a signal into a quit in two halves: the handler only writes the signal's number to a
 * socket pair, and a Qt notifier on the other end picks it up in the event loop, where logging and
 * quitting are allowed.
 */
#include "apps/desktop/src/state/shell/quit_signals.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace orvix_desktop::shell {
namespace {

// The writing end of the self-pipe; the handler may only make async-signal-safe calls.
int signal_write_fd = -1;

void on_quit_signal(int signal) {
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const auto written = ::write(signal_write_fd, &byte, 1);
}

}  // namespace

void install_quit_on_signals(kit::App& app) {
  QCoreApplication* qt = QCoreApplication::instance();
  // A descriptor already set means an earlier call installed everything.
  if (qt == nullptr || signal_write_fd >= 0) return;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
    logging::logger(logging::Target::Program)->warn("quit signals: no socket pair");
    return;
  }
  // Set before the handlers are installed, so that none can run with -1.
  signal_write_fd = fds[1];
  auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, qt);
  QObject::connect(notifier, &QSocketNotifier::activated, qt, [&app, fd = fds[0]] {
    unsigned char byte = 0;
    // Empties the non-blocking socket, so signals 2 and 15 arriving together cause one quit,
    // logged as 15.
    while (::read(fd, &byte, 1) == 1) {
    }
    logging::logger(logging::Target::Program)
        ->info("quitting on signal {}", static_cast<int>(byte));
    app.quit();
  });
  struct sigaction action = {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace orvix_desktop::shell
