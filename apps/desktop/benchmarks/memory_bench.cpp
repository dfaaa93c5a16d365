// The program's memory where people meet it most, measured on the real orvix-desktop of this
// build folder against the development server: its resident set signed in with the home window
// open (goal: under 80 MB), and in a call of three with every camera on (goal: under 200 MB).
// Each person has a computer of their own (the end-to-end test's Person: X server, keyring,
// microphone and speaker); the figures are those of the first person's program, the largest
// resident set seen over a few seconds once the program has settled.
//
// Needs the test session's PulseAudio:
//   scripts/run-tests build-rel --run build-rel/apps/desktop/desktop_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHome = "home::Home";
constexpr const char* kCallWindow = "regular::Regular";
constexpr const char* kRoomAccess = "rooms::RoomAccess";

// Resident set of a process in MB (VmRSS); 0 when it cannot be read.
double resident_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  }
  return 0;
}

// The largest resident set over `span` after `settle`, sampled four times a second.
double settled_peak_mb(pid_t pid, std::chrono::seconds settle, std::chrono::seconds span) {
  std::this_thread::sleep_for(settle);
  double peak = 0;
  for (const auto until = std::chrono::steady_clock::now() + span;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(250ms)) {
    peak = std::max(peak, resident_mb(pid));
  }
  return peak;
}

// Elements `id` at least partly visible in the person's window of `view`.
int visible_count(Person& person, const std::string& view, const std::string& id) {
  int count = 0;
  for (const auto& w : person.windows()) {
    if (w.view.find(view) == std::string::npos) continue;
    for (const auto& e : w.elements) count += e.id == id && !e.visible.empty() ? 1 : 0;
  }
  return count;
}

// Alice makes a public room and calls into it; the link to it, empty when that failed.
std::string start_room_call(Person& alice) {
  if (!alice.click(kHome, "new-room")) return {};
  auto access = alice.wait_for(kRoomAccess, "create", 10s);
  if (!access) return {};
  alice.x().focus(access->native);
  alice.keys().type("Memory");
  if (!alice.click(kRoomAccess, "public") || !alice.click(kRoomAccess, "create") ||
      !alice.click(kRoomAccess, "room-link", 20s)) {
    return {};
  }
  std::string link;
  for (const auto until = std::chrono::steady_clock::now() + 3s;
       link.empty() && std::chrono::steady_clock::now() < until;) {
    if (auto text = alice.x().clipboard_text(1s)) link = *text;
  }
  if (!alice.click(kRoomAccess, "done") || !alice.click(kHome, "call-room", 20s) ||
      !alice.wait_for(kCallWindow, "leave", 20s)) {
    return {};
  }
  return link;
}

void BM_ProgramMemory(benchmark::State& state) {
  if (!std::getenv("ORVIX_DESKTOP_BIN")) setenv("ORVIX_DESKTOP_BIN", ORVIX_DESKTOP_BINARY, 1);
  if (!run_to_end({.argv = {"pactl", "info"}}, 5s)) {
    state.SkipWithError("no PulseAudio server: run it under scripts/run-tests BUILD --run");
    return;
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-memory-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  double home_mb = 0, call_mb = 0;
  std::string problem;
  for (auto _ : state) {
    Devserver devserver(folder / "devserver.log", {"--state-dir", (folder / "devserver").string()});
    if (!devserver.running()) {
      problem = "the development server did not start";
      break;
    }
    Person alice("alice", folder, {"ORVIX_FAKE_CAMERA=1"});
    Person bob("bob", folder, {"ORVIX_FAKE_CAMERA=1"});
    Person carol("carol", folder, {"ORVIX_FAKE_CAMERA=1"});
    for (Person* p : {&alice, &bob, &carol}) {
      if (problem.empty() && !p->problem().empty()) problem = p->name() + ": " + p->problem();
    }
    if (!problem.empty()) break;
    problem = sign_in(alice, devserver, "alice@example.com", "Alice Adams");
    if (!problem.empty()) break;
    home_mb = settled_peak_mb(alice.program_pid(), 5s, 5s);

    problem = sign_in(bob, devserver, "bob@example.com", "Bob Brown");
    if (problem.empty()) problem = sign_in(carol, devserver, "carol@example.com", "Carol Cole");
    if (!problem.empty()) break;
    const std::string room = room_of_link(start_room_call(alice));
    if (room.empty()) {
      problem = "alice could not start a call in a new room";
      break;
    }
    for (Person* p : {&bob, &carol}) {
      if (!p->open_link("orvix://join/" + room) || !p->wait_for(kCallWindow, "leave", 20s)) {
        problem = p->name() + " could not join alice's call";
      }
    }
    if (!problem.empty()) break;
    for (Person* p : {&alice, &bob, &carol}) {
      if (!p->click(kCallWindow, "camera")) problem = p->name() + " has no camera button";
    }
    if (!problem.empty()) break;
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         visible_count(alice, kCallWindow, "video") < 3 &&
         std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(200ms);
    }
    state.counters["videos_seen"] = visible_count(alice, kCallWindow, "video");
    call_mb = settled_peak_mb(alice.program_pid(), 10s, 10s);
  }
  std::filesystem::remove_all(folder);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  state.counters["home_rss_mb"] = home_mb;
  state.counters["call_rss_mb"] = call_mb;
  state.counters["goals_met"] = home_mb < 80 && call_mb < 200 ? 1 : 0;
}
BENCHMARK(BM_ProgramMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace desktop_test
