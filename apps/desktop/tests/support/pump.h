// Waiting in real time for what comes from threads or processes of their own (a real server, an
// engine, an X server) while the test's main thread keeps doing its ready work in between, as the
// program's event loop would.
//
//   bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
//     return desktop_test::pump_until([&] { executor.run_until_idle(); }, done, limit);
//   }
#pragma once

#include <chrono>
#include <functional>

namespace desktop_test {

// Runs `step` (the main thread's ready work) and checks `done`, waiting `pause` in between, until
// `done` holds or `limit` has passed; `step` runs and `done` is checked once more at the end.
// Whether `done` held.
[[nodiscard]] bool pump_until(const std::function<void()>& step, const std::function<bool()>& done,
                              std::chrono::milliseconds limit,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(5));

// The same with the Qt event loop of this process as the work, input included (an executor's own
// wait leaves input for later), each round waiting up to 5 ms for more events: for tests of the
// program's windows on an X server.
[[nodiscard]] bool pump_qt_until(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit);

}  // namespace desktop_test
