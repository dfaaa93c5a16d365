// Start-up to the first window: orvix-desktop of this build folder against a Qt 6 Widgets
// hello-world built beside it, started alternately on the same X server.
//
// "First window" is the first top-level window of the started program that the X server maps
// (MapNotify on the root window), timed from just before the program is started. Each program is
// ended once its window is mapped. orvix-desktop starts as a person who has never signed in does
// (its sign-in window), with folders of its own for every run.
//
// BM_FirstWindow prints the least and the median time of each over the rounds, the ratio of the
// least times (goal: at most 1.5), the shared libraries each had loaded at its first window and
// the machine's load.
//
//   scripts/run-tests build-rel --run build-rel/apps/desktop/desktop_bench
//   --benchmark_filter=FirstWindow
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"

extern char** environ;

namespace desktop_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;

struct Started {
  double ms = -1;  // negative: no window within the limit
  std::size_t libraries = 0;
};

// Shared libraries mapped into a process.
std::size_t loaded_libraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> seen;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) seen.insert(path);
  }
  return seen.size();
}

// The environment for a run: the session's, with folders of its own and Qt on X.
std::vector<std::string> run_environment(const std::filesystem::path& folder) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool ours = false;
    for (const char* prefix : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                               "XDG_CACHE_HOME=", "QT_QPA_PLATFORM="}) {
      ours = ours || entry.rfind(prefix, 0) == 0;
    }
    if (!ours) env.push_back(entry);
  }
  for (const char* sub : {"home", "config", "data", "state", "cache"}) {
    std::filesystem::create_directories(folder / sub);
  }
  env.push_back("HOME=" + (folder / "home").string());
  env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
  env.push_back("XDG_DATA_HOME=" + (folder / "data").string());
  env.push_back("XDG_STATE_HOME=" + (folder / "state").string());
  env.push_back("XDG_CACHE_HOME=" + (folder / "cache").string());
  env.push_back("QT_QPA_PLATFORM=xcb");
  return env;
}

// Starts `program` and waits for the first top-level window the X server maps.
Started first_window(Display* x, const std::string& program, const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  const auto env = run_environment(folder);
  XSync(x, True);  // events of earlier runs are dropped
  const auto start = Clock::now();
  ChildProcess child({.argv = {program}, .env = env, .log = folder / "log.txt"});
  Started out;
  if (!child.started()) return out;
  const auto limit = start + std::chrono::seconds(10);
  const int fd = ConnectionNumber(x);
  while (Clock::now() < limit) {
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        out.libraries = loaded_libraries(child.pid());
        child.stop();
        return out;
      }
    }
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    timeval wait{0, 2000};
    select(fd + 1, &read, nullptr, nullptr, &wait);
  }
  child.stop();
  return out;
}

double least(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_FirstWindow(benchmark::State& state) {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    state.SkipWithError("no X server: run under scripts/run-tests --run");
    return;
  }
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-startup-bench-" + std::to_string(getpid()));
  std::vector<double> ours, hello;
  std::size_t ours_libraries = 0, hello_libraries = 0;
  for (auto _ : state) {
    // One start of each first, to fill the page cache.
    (void)first_window(x, ORVIX_DESKTOP_BINARY, folder);
    (void)first_window(x, ORVIX_QT_HELLO_BINARY, folder);
    for (int round = 0; round < kRounds; ++round) {
      const Started a = first_window(x, ORVIX_DESKTOP_BINARY, folder);
      const Started b = first_window(x, ORVIX_QT_HELLO_BINARY, folder);
      if (a.ms < 0 || b.ms < 0) {
        state.SkipWithError(a.ms < 0 ? "orvix-desktop showed no window within 10 s"
                                     : "the Qt hello-world showed no window within 10 s");
        break;
      }
      ours.push_back(a.ms);
      hello.push_back(b.ms);
      ours_libraries = a.libraries;
      hello_libraries = b.libraries;
    }
  }
  std::filesystem::remove_all(folder);
  XCloseDisplay(x);
  if (ours.empty()) return;
  const double ratio = least(ours) / least(hello);
  state.counters["ms_orvix"] = least(ours);
  state.counters["ms_orvix_median"] = median(ours);
  state.counters["ms_qt_hello"] = least(hello);
  state.counters["ms_qt_hello_median"] = median(hello);
  state.counters["ratio"] = ratio;
  state.counters["libs_orvix"] = static_cast<double>(ours_libraries);
  state.counters["libs_qt_hello"] = static_cast<double>(hello_libraries);
  state.counters["goal_met"] = ratio <= 1.5 ? 1 : 0;
  // Other work on the machine moves both programs' times, and the ratio less.
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  state.SetLabel("load " + one + " " + five + " " + fifteen);
}
BENCHMARK(BM_FirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace desktop_test
