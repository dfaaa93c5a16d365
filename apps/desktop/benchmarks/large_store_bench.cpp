// The real orvix-desktop of this build folder started on a store of about 130 MB (200 long
// transcribed calls): the time from its start to its first window (goal: within 1 s), and the
// largest resident set while it reads the store against the file's size (goal: under 3x). What
// a save of such a store costs the main thread is core_bench's BM_HandOverSnapshot.
//
//   scripts/run-tests build --run build/apps/desktop/desktop_bench --benchmark_filter=LargeStore
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "apps/desktop/tests/support/desktop_program.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/support/x_input.h"
#include "core/store/store_file.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

// VmHWM (the largest resident set so far) or VmRSS of a process in MB; 0 when unreadable.
double status_mb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;  // kB
  }
  return 0;
}

// 200 past calls of 3400 transcript lines each: about 130 MB on disk.
orvix_core::store::Store large_store() {
  using namespace orvix_core::store;
  Store store;
  store.name = "Ann";
  for (int call = 0; call < 200; ++call) {
    HistoryItem item;
    item.room_id = "room-" + std::to_string(call % 7);
    item.room_name = "Weekly sync";
    item.started = 1700000000 + call * 3600;
    item.ended_ms = item.started * 1000 + 1800000;
    item.duration_secs = 1800;
    item.people = {"Bo", "Chloé"};
    std::vector<SaidLine> lines;
    for (int line = 0; line < 3400; ++line) {
      lines.push_back({line * 3500, line % 2 ? "Ann" : "Bo", line % 2 == 1,
                       "So the plan for this week is to finish the \"store\" work, then "
                       "review — line " +
                           std::to_string(line)});
    }
    item.transcript = std::move(lines);
    store.history.push_back(std::move(item));
  }
  return store;
}

void BM_LargeStoreStart(benchmark::State& state) {
  if (!std::getenv("ORVIX_DESKTOP_BIN")) setenv("ORVIX_DESKTOP_BIN", ORVIX_DESKTOP_BINARY, 1);
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-large-store-" + std::to_string(getpid()));
  const auto file = folder / "data" / "local.json";
  if (!orvix_core::store::save_store_to(large_store(), file)) {
    state.SkipWithError("cannot write the store");
    return;
  }
  const double file_mb = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  PrivateXServer xserver;
  XInput x(xserver.display());
  if (!xserver.running() || !x.connected()) {
    state.SkipWithError("no X server");
    return;
  }
  double first_window_s = 0, peak_mb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    DesktopProgram program(
        {.args = {"--name", "Ann"}, .data = folder / "data", .display = xserver.display()});
    while (!x.has_window("Orvix") && std::chrono::steady_clock::now() - start < 120s) {
      std::this_thread::sleep_for(10ms);
    }
    first_window_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The read is over when the resident set has not grown for three seconds.
    double seen = 0;
    auto still_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - still_since < 3s &&
           std::chrono::steady_clock::now() - start < 180s) {
      const double now_mb = status_mb(program.pid(), "VmHWM:");
      if (now_mb > seen) {
        seen = now_mb;
        still_since = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(50ms);
    }
    peak_mb = seen;
  }
  std::filesystem::remove_all(folder);
  state.counters["file_mb"] = file_mb;
  state.counters["first_window_s"] = first_window_s;
  state.counters["peak_rss_mb"] = peak_mb;
  state.counters["peak_over_file"] = peak_mb / file_mb;
}
BENCHMARK(BM_LargeStoreStart)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace desktop_test
