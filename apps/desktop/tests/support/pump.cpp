/*
 * Alternates a step and a check on the calling thread until the check holds or time runs out; the
 * Qt variant passes event processing as the step.
 */
#include "apps/desktop/tests/support/pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

namespace desktop_test {

bool pump_until(const std::function<void()>& step, const std::function<bool()>& done,
                std::chrono::milliseconds limit, std::chrono::milliseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    step();
    if (done()) return true;
    // Tested after the step and the check, so both run at least once even with a limit of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

bool pump_qt_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // No pause is needed, as processEvents itself waits for events.
  return pump_until(
      [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
      },
      done, limit, std::chrono::milliseconds(0));
}

}  // namespace desktop_test
