// What screen capture costs this process, X11 against the Wayland portal (our own PipeWire
// consumer, and libwebrtc's beside it), at one size and frame rate: frames captured per second of
// this process's CPU time (higher is cheaper). Every path in one run: inside scripts/wayland-session, whose output is 1280x720, with an Xvfb of the same
// size started here for the X11 path.
//
//   scripts/run-tests BUILD --run scripts/wayland-session BUILD/brenthal/brenthal_bench \
//       --benchmark_filter=DesktopCapture
//
// Each iteration is one capture at 30 captures a second, as a share paces them. The compositor,
// X server and PipeWire daemons' own work is not counted: it is the desktop's either way.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "brenthal/src/screen/desktop_capturer.h"
#include "brenthal/src/screen/desktop_capturer_portal.h"

extern char** environ;

namespace brenthal {
namespace {

constexpr auto kInterval = std::chrono::microseconds(33333);

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where a path's time goes besides copying: the process's page faults (memory mapped anew) and
// the times its threads wait and wake (a frame handed across threads).
struct Usage {
  long faults = 0;
  long switches = 0;
};

Usage usage() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return {r.ru_minflt + r.ru_majflt, r.ru_nvcsw + r.ru_nivcsw};
}

// The machine's load over the last minute: the figures are only comparable within one run, and
// only when no other work crowds the machine.
double load_average() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

// An Xvfb of the Wayland output's size, for the X11 path; gone with the process.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x720x24", "-nolisten",  "tcp",      nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t n = pid_ > 0 ? read(fds[0], buffer, sizeof(buffer) - 1) : -1;
    close(fds[0]);
    if (n > 0) display_ = ":" + std::string(buffer, buffer + n - (buffer[n - 1] == '\n'));
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Captures at 30 a second for the benchmark's iterations, after the first frame has come.
void capture(benchmark::State& state, DesktopCapturer& capturer) {
  int frames = 0;
  int width = 0;
  capturer.start_capture([&](CaptureResult result, const DesktopFrameView* frame) {
    if (result != CaptureResult::Success) return;
    ++frames;
    width = frame->width;
    benchmark::DoNotOptimize(frame->data[0]);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (frames == 0 && std::chrono::steady_clock::now() < deadline) {
    capturer.capture_frame();
    std::this_thread::sleep_for(kInterval);
  }
  if (frames == 0) {
    state.SkipWithError("no frame");
    return;
  }
  frames = 0;
  const Usage usage_before = usage();
  const double cpu_before = cpu_seconds();
  auto next = std::chrono::steady_clock::now();
  for (auto _ : state) {
    capturer.capture_frame();
    next += kInterval;
    std::this_thread::sleep_until(next);
  }
  const double cpu = cpu_seconds() - cpu_before;
  const Usage used = usage();
  state.counters["frames"] = frames;
  if (frames > 0) {
    state.counters["faults_per_frame"] =
        static_cast<double>(used.faults - usage_before.faults) / frames;
    state.counters["switches_per_frame"] =
        static_cast<double>(used.switches - usage_before.switches) / frames;
  }
  state.counters["load_1min"] = load_average();
  state.counters["width"] = width;
  state.counters["frames_per_cpu_s"] = cpu > 0 ? frames / cpu : 0;
}

void BM_DesktopCaptureX11(benchmark::State& state) {
  static Xvfb* xvfb = new Xvfb;
  if (xvfb->display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  // The X11 capturer, as in an X11 session of the same size.
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("DISPLAY");
  const std::string type_before = type ? type : "";
  const std::string display_before = display ? display : "";
  setenv("XDG_SESSION_TYPE", "x11", 1);
  setenv("DISPLAY", xvfb->display().c_str(), 1);
  auto capturer = new_desktop_capturer(DesktopSourceType::Screen, true);
  setenv("XDG_SESSION_TYPE", type_before.c_str(), 1);
  setenv("DISPLAY", display_before.c_str(), 1);
  if (!capturer) {
    state.SkipWithError("no X11 capturer");
    return;
  }
  (void)capturer->select_source(capturer->get_source_list().front().id);
  capture(state, *capturer);
}

void portal_capture(benchmark::State& state, PortalStream stream) {
  if (!portal_capture_session()) {
    state.SkipWithError("not in a Wayland session (run inside scripts/wayland-session)");
    return;
  }
  auto capturer = new_portal_capturer({.stream = stream});
  if (!capturer) {
    state.SkipWithError("no portal capturer");
    return;
  }
  capture(state, *capturer);
}

void BM_DesktopCapturePortal(benchmark::State& state) {
  portal_capture(state, PortalStream::Own);
}

void BM_DesktopCapturePortalLibwebrtc(benchmark::State& state) {
  portal_capture(state, PortalStream::Libwebrtc);
}

BENCHMARK(BM_DesktopCaptureX11)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopCapturePortal)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopCapturePortalLibwebrtc)
    ->Iterations(150)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brenthal
