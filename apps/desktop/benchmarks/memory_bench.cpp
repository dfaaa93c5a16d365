// The program's memory where people meet it most, measured on the real orvix-desktop of this
// build folder against the development server: its resident set signed in with the home window
// open (goal: under 60 MB), and in a call of three with every camera on, read over a window
// through which every video it shows is decoded at the cameras' full 1280x720 (goal: under
// 140 MB).
// Then a two-person audio call with the transcript on and back home: the resident set in the
// call (goal: at most 150 MB) and at home after it (goal: at most 85 MB), and how quiet the
// program is at home before any call and after it: wake-ups a second (context switches of all
// its threads; goal: at most 5) and its share of a core (goal: at most 0.2%).
// And what a two-person audio call costs each program while one of them speaks: its share of a
// core (goal: at most 6%) and its context switches a second (goal: at most 250), with the threads
// that switch most; the voluntary switches (a thread going to sleep: its wake-ups) are printed
// apart, since a loaded machine adds the others.
// Each person has a computer of their own (the end-to-end test's Person: X server, keyring,
// microphone and speaker); the figures are those of the first person's program, the largest
// resident set seen over a few seconds once the program has settled (and of the transcribed
// call, its anonymous part too).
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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/desktop/benchmarks/call_measures.h"
#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHome = "home::Home";
constexpr const char* kCallWindow = "call_window::Regular";

// Resident set of a process in MB: all of it (VmRSS) and its anonymous part (RssAnon), the
// memory the program itself holds. The rest is pages of files (code, fonts) that the kernel
// takes back when the machine is short of memory, so on a shared machine the whole varies
// from run to run more than the anonymous part. Zeros when it cannot be read.
struct Resident {
  double mb = 0;
  double anon_mb = 0;
};

Resident resident(pid_t pid) {
  Resident r;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.mb = std::stod(line.substr(6)) / 1024.0;  // kB
    if (line.rfind("RssAnon:", 0) == 0) r.anon_mb = std::stod(line.substr(8)) / 1024.0;
  }
  return r;
}

// The largest resident set (and anonymous part) over `span` after `settle`, sampled four
// times a second.
Resident settled_peak(pid_t pid, std::chrono::seconds settle, std::chrono::seconds span) {
  std::this_thread::sleep_for(settle);
  Resident peak;
  for (const auto until = std::chrono::steady_clock::now() + span;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(250ms)) {
    const Resident now = resident(pid);
    peak.mb = std::max(peak.mb, now.mb);
    peak.anon_mb = std::max(peak.anon_mb, now.anon_mb);
  }
  return peak;
}

struct Activity {
  long switches = 0;       // context switches of the threads alive at the time
  // The voluntary ones among them: a thread that went to sleep, each one wake-up. The rest are
  // a running thread put aside for another, which a loaded machine adds.
  long voluntary = 0;
  double cpu_seconds = 0;  // the process's user and system time, ended threads included
  std::map<std::string, long> by_thread;
  std::map<std::string, long> voluntary_by_thread;
};

Activity activity(pid_t pid) {
  Activity a;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    std::ifstream status(task.path() / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") == std::string::npos) continue;
      const long count = std::stol(line.substr(line.find(':') + 1));
      switches += count;
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        a.voluntary += count;
        a.voluntary_by_thread[name] += count;
      }
    }
    a.switches += switches;
    a.by_thread[name] += switches;
  }
  a.cpu_seconds = cpu_seconds(pid);
  return a;
}

struct Quiet {
  double wakeups_per_s = 0;
  double voluntary_per_s = 0;
  double cpu_percent = 0;
  std::string busiest;  // the thread that woke most
  std::string busiest_few;  // the eight threads that woke most, most first
};

// Wake-ups a second and share of a core over `span`, of the threads alive throughout.
Quiet quiet_over(pid_t pid, std::chrono::seconds span) {
  const Activity before = activity(pid);
  std::this_thread::sleep_for(span);
  const Activity after = activity(pid);
  Quiet q;
  const double secs = double(span.count());
  q.cpu_percent = 100.0 * (after.cpu_seconds - before.cpu_seconds) / secs;
  q.voluntary_per_s = double(after.voluntary - before.voluntary) / secs;
  std::vector<std::pair<long, std::string>> ranked;  // wake-ups over the span, by thread
  for (const auto& [name, switches] : after.by_thread) {
    auto was = before.by_thread.find(name);
    ranked.emplace_back(switches - (was == before.by_thread.end() ? 0 : was->second), name);
    q.wakeups_per_s += double(ranked.back().first) / secs;
  }
  std::sort(ranked.rbegin(), ranked.rend());
  if (!ranked.empty())
    q.busiest = ranked[0].second + " " + std::to_string(double(ranked[0].first) / secs) + "/s";
  for (size_t i = 0; i < ranked.size() && i < 8; ++i) {
    if (!q.busiest_few.empty()) q.busiest_few += ", ";
    const std::string& name = ranked[i].second;
    const auto voluntary = [&](const Activity& a) {
      auto it = a.voluntary_by_thread.find(name);
      return it == a.voluntary_by_thread.end() ? 0L : it->second;
    };
    q.busiest_few += name + " " + std::to_string(long(double(ranked[i].first) / secs)) + " (" +
                     std::to_string(long(double(voluntary(after) - voluntary(before)) / secs)) +
                     " asleep)";
  }
  return q;
}

// Every program logs where its presses went (the kit's input lines), so that a camera that did
// not come on tells whether its click was lost; a sender also logs libwebrtc's lines at info.
constexpr const char* kInputLog =
    "ORVIX_LOG=orvix_desktop=debug,orvix_core=debug,livekit=info,kit::input=debug,warn";
constexpr const char* kSenderLog =
    "ORVIX_LOG=orvix_desktop=debug,orvix_core=debug,livekit=info,kit::input=debug,webrtc=info,"
    "warn";

// What made a sender's encoder change its size, from libwebrtc's lines in its log
// ("Resource \"…\" signalled kOveruse."): each resource that asked for less or more, with how
// often ("QualityScalerResource 3 down 5 up"); "nothing" when none did.
std::string adaptations(const std::filesystem::path& log) {
  std::map<std::string, std::pair<int, int>> asked;  // resource: {down, up}
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("Resource \"");
    const auto said = line.find("\" signalled ");
    if (at == std::string::npos || said == std::string::npos || said < at) continue;
    auto& [down, up] = asked[line.substr(at + 10, said - at - 10)];
    if (line.find("kOveruse", said) != std::string::npos) ++down;
    if (line.find("kUnderuse", said) != std::string::npos) ++up;
  }
  std::string out;
  for (const auto& [resource, counts] : asked) {
    out += (out.empty() ? "" : ", ") + resource + " " + std::to_string(counts.first) + " down " +
           std::to_string(counts.second) + " up";
  }
  return out.empty() ? "nothing" : out;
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

// Alice starts a call in a new room of that name and bob joins it; false when they do not meet.
bool meet_in_call(Person& alice, Person& bob, const std::string& name) {
  std::string room;
  return call_into_new_room(alice, name, room).empty() && bob.open_link("orvix://join/" + room) &&
         bob.wait_for(kCallWindow, "leave", 20s).has_value();
}

void BM_ProgramMemory(benchmark::State& state) {
  if (!ready_to_run(state)) return;
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-memory-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  double home_mb = 0, call_mb = 0, full_size_after_s = 0;
  bool all_full_size = false;
  Resident call;
  std::string problem;
  for (auto _ : state) {
    Devserver devserver(folder / "devserver.log", {"--state-dir", (folder / "devserver").string()});
    if (!devserver.running()) {
      problem = "the development server did not start";
      break;
    }
    Person alice("alice", folder, {"ORVIX_FAKE_CAMERA=1", kInputLog});
    // Bob logs libwebrtc's own lines too, to say what held his camera below its full size.
    Person bob("bob", folder, {"ORVIX_FAKE_CAMERA=1", kSenderLog});
    Person carol("carol", folder, {"ORVIX_FAKE_CAMERA=1", kInputLog});
    for (Person* p : {&alice, &bob, &carol}) {
      if (problem.empty() && !p->problem().empty()) problem = p->name() + ": " + p->problem();
    }
    if (!problem.empty()) break;
    problem = sign_in(alice, devserver, "alice@example.com", "Alice Adams");
    if (!problem.empty()) break;
    home_mb = settled_peak(alice.program_pid(), 5s, 5s).mb;

    problem = sign_in(bob, devserver, "bob@example.com", "Bob Brown");
    if (problem.empty()) problem = sign_in(carol, devserver, "carol@example.com", "Carol Cole");
    if (!problem.empty()) break;
    std::string room;
    if (const std::string why = call_into_new_room(alice, "Memory", room); !why.empty()) {
      problem = "alice could not start a call in a new room: " + why;
      break;
    }
    for (Person* p : {&bob, &carol}) {
      if (!p->open_link("orvix://join/" + room) || !p->wait_for(kCallWindow, "leave", 20s)) {
        problem = p->name() + " could not join alice's call";
      }
    }
    if (!problem.empty()) break;
    for (Person* p : {&alice, &bob, &carol}) {
      if (p->click(kCallWindow, "camera", 20s)) continue;
      problem =
          p->name() + (p->running() ? " has no camera button" : "'s program ended in the call");
      break;
    }
    if (!problem.empty()) break;
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         visible_count(alice, kCallWindow, "video") < 3 &&
         std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(200ms);
    }
    state.counters["videos_seen"] = visible_count(alice, kCallWindow, "video");
    // The senders start low and step up to their full size as the estimate of the bandwidth
    // grows. The development server decodes every video and encodes it anew for each receiver,
    // and its receiver's estimate is what bounds each sender's: it grows by a few percent a
    // second and falls back when the loaded server is late, so 1280x720 comes 35-70 s in on a
    // busy machine, and may drop again soon after. A video decoded below its full size holds
    // smaller decoder buffers and images, so memory is read over a window through which every
    // video alice shows (bob's, carol's and her own) is decoded at 1280x720 all along, from the
    // sizes her program logs; a video that drops in the window spoils the reading, which is
    // taken again once all three are back at full size. A camera that came late is waited for
    // too: memory read with two videos shown is not that of the call. Up to kFullSizeWait for a
    // window that holds, said by all_full_size; without one the last reading is given, and the
    // label says it understates the call.
    constexpr auto kFullSizeWait = 300s;
    const auto waiting = std::chrono::steady_clock::now();
    const auto all_full = [](const std::map<std::string, std::pair<int, int>>& sizes) {
      return sizes.size() >= 3 && std::all_of(sizes.begin(), sizes.end(), [](const auto& s) {
               return s.second == kFullSize;
             });
    };
    std::map<std::string, std::pair<int, int>> sizes;
    int spoiled = 0;
    bool read = false;
    while (!all_full_size && alice.running() &&
           std::chrono::steady_clock::now() - waiting < kFullSizeWait) {
      sizes = video_sizes(alice.log());
      if (!all_full(sizes)) {
        std::this_thread::sleep_for(500ms);
        continue;
      }
      const size_t from = video_size_changes(alice.log()).size();
      const auto window = std::chrono::steady_clock::now();
      call = settled_peak(alice.program_pid(), 5s, 10s);
      read = true;
      const auto changes = video_size_changes(alice.log());
      all_full_size = std::all_of(changes.begin() + std::min(from, changes.size()), changes.end(),
                                  [](const auto& change) { return change.second == kFullSize; });
      if (all_full_size) {
        full_size_after_s = std::chrono::duration<double>(window - waiting).count();
      } else {
        ++spoiled;
      }
    }
    if (!read) call = settled_peak(alice.program_pid(), 5s, 10s);
    sizes = video_sizes(alice.log());
    state.counters["videos_seen"] = visible_count(alice, kCallWindow, "video");
    state.counters["spoiled_readings"] = spoiled;
    if (!alice.running()) {
      problem = "alice's program ended in the call";
      break;
    }
    const std::string held =
        all_full_size ? ""
                      : "no 15 s window in " + std::to_string(kFullSizeWait.count()) +
                            " s had every video decoded at 1280x720 (" + std::to_string(spoiled) +
                            " spoiled by a drop): the figure understates the call; ";
    state.SetLabel(held + "videos: " + sizes_text(sizes) + "; bob's camera held by: " +
                   adaptations(bob.log()) + "; " + machine_load());
    call_mb = call.mb;
  }
  std::filesystem::remove_all(folder);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  state.counters["home_rss_mb"] = home_mb;
  state.counters["call_rss_mb"] = call_mb;
  state.counters["call_anon_mb"] = call.anon_mb;
  state.counters["full_size_after_s"] = full_size_after_s;
  state.counters["all_full_size"] = all_full_size ? 1 : 0;
  state.counters["goals_met"] = all_full_size && home_mb < 60 && call_mb < 140 ? 1 : 0;
}
BENCHMARK(BM_ProgramMemory)->Iterations(1)->Unit(benchmark::kSecond);

// Alice and bob in an audio call with the transcript on while alice speaks, then both home.
void BM_TranscribedCallAndHome(benchmark::State& state) {
  if (!ready_to_run(state)) return;
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-quiet-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Resident home, call, home_after;
  Quiet before, after;
  std::string problem;
  for (auto _ : state) {
    Devserver devserver(folder / "devserver.log",
                        {"--state-dir", (folder / "devserver").string(), "--speech-models",
                         (std::filesystem::path(ORVIX_BINARY_DIR) / "speech-models").string()});
    if (!devserver.running()) {
      problem = "the development server did not start";
      break;
    }
    const auto catalogue = folder / "devserver" / "model-catalogue.json";
    const std::string models = "ORVIX_MODEL_CATALOGUE=" + catalogue.string();
    Person alice("alice", folder,
                 {models, "ORVIX_MODELS_DIR=" + (folder / "alice-models").string()});
    Person bob("bob", folder, {models, "ORVIX_MODELS_DIR=" + (folder / "bob-models").string()});
    for (Person* p : {&alice, &bob}) {
      if (problem.empty() && !p->problem().empty()) problem = p->name() + ": " + p->problem();
    }
    if (!problem.empty()) break;
    problem = sign_in(alice, devserver, "alice@example.com", "Alice Adams");
    if (problem.empty()) problem = sign_in(bob, devserver, "bob@example.com", "Bob Brown");
    if (!problem.empty()) break;
    if (!std::filesystem::exists(catalogue)) {
      problem = "the build made no speech models for the development server to serve";
      break;
    }
    home = settled_peak(alice.program_pid(), 5s, 5s);
    before = quiet_over(alice.program_pid(), 10s);

    if (!meet_in_call(alice, bob, "Quiet")) {
      problem = "alice and bob could not meet in a call";
      break;
    }
    if (!alice.click(kCallWindow, "panel") || !alice.click(kCallWindow, "transcribe") ||
        !alice.click(kCallWindow, "transcribe-start", 10s)) {
      problem = "alice could not start the transcript";
      break;
    }
    if (!make_speech(folder / "alice-line.wav",
                     "Hello, this is a test of the speech recognition system.")) {
      problem = "espeak-ng made no speech";
      break;
    }
    std::this_thread::sleep_for(5s);  // the model comes from the development server
    {
      SpeechLoop speech(folder / "alice-line.wav", alice.microphone().name());
      call = settled_peak(alice.program_pid(), 5s, 15s);
    }
    std::this_thread::sleep_for(3s);
    if (!alice.click(kCallWindow, "leave") || !bob.click(kCallWindow, "leave") ||
        !alice.wait_until_gone(kCallWindow, "", 15s) ||
        !alice.wait_for(kHome, "tab-transcript", 20s)) {
      problem = "alice did not come back home from the call";
      break;
    }
    home_after = settled_peak(alice.program_pid(), 10s, 5s);
    after = quiet_over(alice.program_pid(), 15s);
  }
  std::filesystem::remove_all(folder);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  state.counters["home_rss_mb"] = home.mb;
  state.counters["home_anon_mb"] = home.anon_mb;
  state.counters["call_rss_mb"] = call.mb;
  state.counters["call_anon_mb"] = call.anon_mb;
  state.counters["home_after_rss_mb"] = home_after.mb;
  state.counters["home_after_anon_mb"] = home_after.anon_mb;
  state.counters["home_wakeups_per_s"] = before.wakeups_per_s;
  state.counters["home_cpu_percent"] = before.cpu_percent;
  state.counters["home_after_wakeups_per_s"] = after.wakeups_per_s;
  state.counters["home_after_cpu_percent"] = after.cpu_percent;
  state.counters["goals_met"] = call.mb <= 150 && home_after.mb <= 85 &&
                                        after.wakeups_per_s <= 5 && after.cpu_percent <= 0.2
                                    ? 1
                                    : 0;
  state.SetLabel("busiest at home after the call: " + after.busiest);
}
BENCHMARK(BM_TranscribedCallAndHome)->Iterations(1)->Unit(benchmark::kSecond);

// Alice and bob in an audio call (no camera, no transcript) while alice speaks.
void BM_AudioCallActivity(benchmark::State& state) {
  if (!ready_to_run(state)) return;
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-audio-call-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Quiet speaking, listening;
  std::string problem;
  for (auto _ : state) {
    Devserver devserver(folder / "devserver.log", {"--state-dir", (folder / "devserver").string()});
    if (!devserver.running()) {
      problem = "the development server did not start";
      break;
    }
    Person alice("alice", folder);
    Person bob("bob", folder);
    for (Person* p : {&alice, &bob}) {
      if (problem.empty() && !p->problem().empty()) problem = p->name() + ": " + p->problem();
    }
    if (!problem.empty()) break;
    problem = sign_in(alice, devserver, "alice@example.com", "Alice Adams");
    if (problem.empty()) problem = sign_in(bob, devserver, "bob@example.com", "Bob Brown");
    if (!problem.empty()) break;
    if (!meet_in_call(alice, bob, "Audio")) {
      problem = "alice and bob could not meet in a call";
      break;
    }
    if (!make_speech(folder / "alice-line.wav",
                     "Hello, this is a test of the speech recognition system.")) {
      problem = "espeak-ng made no speech";
      break;
    }
    SpeechLoop speech(folder / "alice-line.wav", alice.microphone().name());
    std::this_thread::sleep_for(5s);
    speaking = quiet_over(alice.program_pid(), 15s);
    listening = quiet_over(bob.program_pid(), 15s);
    // A program that ended reads as one that did nothing.
    for (Person* p : {&alice, &bob}) {
      if (problem.empty() && !p->running()) problem = p->name() + "'s program ended in the call";
    }
  }
  std::filesystem::remove_all(folder);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  state.counters["speaker_cpu_percent"] = speaking.cpu_percent;
  state.counters["speaker_switches_per_s"] = speaking.wakeups_per_s;
  state.counters["listener_cpu_percent"] = listening.cpu_percent;
  state.counters["listener_switches_per_s"] = listening.wakeups_per_s;
  state.counters["speaker_voluntary_per_s"] = speaking.voluntary_per_s;
  state.counters["listener_voluntary_per_s"] = listening.voluntary_per_s;
  state.counters["goals_met"] = speaking.cpu_percent <= 6 && listening.cpu_percent <= 6 &&
                                        speaking.wakeups_per_s <= 250 &&
                                        listening.wakeups_per_s <= 250
                                    ? 1
                                    : 0;
  state.SetLabel("speaker's busiest threads: " + speaking.busiest_few +
                 "; listener's: " + listening.busiest_few + "; " + machine_load());
}
BENCHMARK(BM_AudioCallActivity)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace desktop_test
