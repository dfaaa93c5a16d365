// What a call costs each program, set beside what Chromium's own WebRTC costs for the same call
// in the same run: three people in a 720p video call (every camera on, each seeing the other
// two), two people in one, and two people in an audio call while one of them speaks.
// Ours: the real orvix-desktop of this build folder, one per person (the end-to-end test's
// Person: X server, keyring, microphone and speaker), on the development server, each with the
// synthetic 1280x720 camera; the figure is each program's share of a core over 20 s once every
// video each program shows has reached its full size (or the wait ran out: the sizes reached
// are printed). Then Chromium: peers/chromium_call.py starts, in a network namespace of its own
// with only loopback, a development server and one headless Chromium per person (each with a
// user-data-dir of its own) on a page of ours that joins a room there, fed by Chromium's fake
// capture devices with the same pictures (the synthetic camera's, written to a Y4M file) and
// the same sound, its video senders kept at 1.2 Mbit/s or more (kChromiumFloorKbps); its figure
// is each instance's share of a core, all of its processes counted. Ours also prints its X
// servers' share (Chromium's headless instances draw in their own processes).
// Goals: a three-person call at most 0.7x Chromium and at most 70% of a core per program, a
// two-person one at most 0.6x; an audio call at most 0.6x Chromium and at most 250 context
// switches a second per program.
//
// Chromium comes from `scripts/install-deps --bench`, and its namespace needs root; without
// either, ours alone is measured and the label says why. For ours to meet the same network as
// Chromium, run the whole benchmark in such a namespace too:
//   unshare --net sh -c 'ip link set lo up && scripts/run-tests build-rel --run \
//     build-rel/apps/desktop/desktop_bench --benchmark_filter=CallCost'
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/desktop/benchmarks/call_measures.h"
#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/support/devserver.h"
#include "core/camera/synthetic_camera.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCallWindow = "call_window::Regular";
constexpr const char* kNames[] = {"alice", "bob", "carol"};
constexpr const char* kFullNames[] = {"Alice Adams", "Bob Brown", "Carol Cole"};
// How long the senders have to reach their full size: they start low and step up as the
// bandwidth estimate of the development server (which decodes every video and encodes it anew
// for each receiver) grows, 35-70 s in on a busy machine.
constexpr auto kFullSizeWait = 100s;
// The span each program's share of a core is read over.
constexpr auto kSpan = 20s;
// The least rate Chromium's video senders may fall to. On a busy machine its bandwidth estimate
// of the development server held its cameras at 480x270-960x540 for minutes while ours sent
// 1280x720: with this floor (the rate the server's answers give as the start rate) both send
// the same pictures, which is the call being compared. The sizes each side reached are printed.
constexpr int kChromiumFloorKbps = 1200;
constexpr const char* kSpeech = "Hello, this is a test of the speech recognition system.";

struct Side {
  std::vector<double> cpu_percent;       // per program (ours) or per instance (Chromium)
  std::vector<double> switches_per_s;    // context switches a second, the same way
  // Ours only: the people's X servers' shares of a core (putting the windows' pictures on
  // their screens, which Chromium's headless instances do in their own processes).
  std::vector<double> x_server_percent;
  std::vector<std::string> sizes;        // per person: the videos it received, and their sizes
  bool all_full_size = false;  // every video at 1280x720 when the span began and when it ended
  double waited_s = 0;
  std::string problem;                   // empty when measured
  std::vector<std::string> clicked_twice;  // ours: people whose camera took a second click

  [[nodiscard]] double mean_cpu() const {
    double sum = 0;
    for (double c : cpu_percent) sum += c;
    return cpu_percent.empty() ? 0 : sum / double(cpu_percent.size());
  }
  [[nodiscard]] double most(const std::vector<double>& v) const {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  }
};

// Context switches of every thread of `pid`, alive now.
long context_switches(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        total += std::atol(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return total;
}

// Each program's share of a core and its switches a second over kSpan, read for all at once.
void measure_programs(const std::vector<pid_t>& pids, Side& side) {
  std::vector<double> cpu;
  std::vector<long> switches;
  for (pid_t pid : pids) {
    cpu.push_back(cpu_seconds(pid));
    switches.push_back(context_switches(pid));
  }
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kSpan);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (size_t i = 0; i < pids.size(); ++i) {
    side.cpu_percent.push_back(100.0 * (cpu_seconds(pids[i]) - cpu[i]) / secs);
    side.switches_per_s.push_back(double(context_switches(pids[i]) - switches[i]) / secs);
  }
}

// Whether every video of `sizes` is at its full size, and there are at least `wanted`.
bool full_size(const std::map<std::string, std::pair<int, int>>& sizes, int wanted) {
  int full = 0;
  for (const auto& [track, size] : sizes) full += size == kFullSize ? 1 : 0;
  return full >= wanted && full == int(sizes.size());
}

// Whether `person`'s own camera shows in its window (its self-view has had a frame) within
// `limit`.
bool camera_shows(Person& person, std::chrono::seconds limit) {
  for (const auto until = std::chrono::steady_clock::now() + limit;;
       std::this_thread::sleep_for(250ms)) {
    if (video_sizes(person.log()).count("self-view") != 0) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// `people` of ours in a call on `devserver`, cameras on when `video`, the first one speaking
// when `speech` names a file; measured once every video is at its full size.
Side our_call(const std::filesystem::path& folder, Devserver& devserver, int people, bool video,
              const std::filesystem::path& speech) {
  Side side;
  std::vector<std::unique_ptr<Person>> persons;
  for (int i = 0; i < people; ++i) {
    std::vector<std::string> env;
    if (video) env.push_back("ORVIX_FAKE_CAMERA=1");
    persons.push_back(std::make_unique<Person>(kNames[i], folder, env));
    if (!persons.back()->problem().empty()) {
      side.problem = std::string(kNames[i]) + ": " + persons.back()->problem();
      return side;
    }
  }
  for (int i = 0; i < people; ++i) {
    side.problem = sign_in(*persons[i], devserver, std::string(kNames[i]) + "@example.com",
                           kFullNames[i]);
    if (!side.problem.empty()) return side;
  }
  std::string room;
  if (const std::string why = call_into_new_room(*persons[0], "Cost", room); !why.empty()) {
    side.problem = "alice could not start a call in a new room: " + why;
    return side;
  }
  for (int i = 1; i < people; ++i) {
    if (!persons[i]->open_link("orvix://join/" + room) ||
        !persons[i]->wait_for(kCallWindow, "leave", 20s)) {
      side.problem = std::string(kNames[i]) + " could not join alice's call";
      return side;
    }
  }
  if (video) {
    for (auto& p : persons) {
      // A click the window did not take (seen on a busy machine: the call measured with a
      // camera off) is made once more when no picture of the camera comes; said in the label.
      bool shows = false;
      for (int click = 0; click < 2 && !shows; ++click) {
        if (!p->click(kCallWindow, "camera", 20s)) {
          side.problem = p->name() + (p->running() ? " has no camera button"
                                                   : "'s program ended in the call");
          return side;
        }
        shows = camera_shows(*p, 15s);
        if (click > 0) side.clicked_twice.push_back(p->name());
      }
      if (!shows) {
        side.problem = p->name() + "'s camera did not come on (clicked twice)";
        return side;
      }
    }
    // Each program shows its own camera and everyone else's.
    const auto waiting = std::chrono::steady_clock::now();
    for (;; std::this_thread::sleep_for(500ms)) {
      side.all_full_size = std::all_of(persons.begin(), persons.end(), [&](const auto& p) {
        return full_size(video_sizes(p->log()), people);
      });
      if (side.all_full_size || std::chrono::steady_clock::now() - waiting >= kFullSizeWait) break;
    }
    side.waited_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count();
  }
  std::unique_ptr<SpeechLoop> speaking;
  if (!speech.empty()) {
    speaking = std::make_unique<SpeechLoop>(speech, persons[0]->microphone().name());
    std::this_thread::sleep_for(5s);
  }
  std::vector<pid_t> pids;
  for (auto& p : persons) pids.push_back(p->program_pid());
  for (const pid_t server : own_x_servers()) pids.push_back(server);
  measure_programs(pids, side);
  side.x_server_percent.assign(side.cpu_percent.begin() + people, side.cpu_percent.end());
  side.cpu_percent.resize(people);
  side.switches_per_s.resize(people);
  for (auto& p : persons) {
    if (!p->running()) {
      side.problem = p->name() + "'s program ended in the call";
      return side;
    }
    const auto sizes = video_sizes(p->log());
    side.sizes.push_back(p->name() + ": " + sizes_text(sizes));
    // Full size means at both ends of the span: a sender may step down meanwhile.
    side.all_full_size = side.all_full_size && full_size(sizes, people);
  }
  return side;
}

// The synthetic camera's first `frames` pictures as a Y4M file, which Chromium's fake camera
// plays in a loop: the same pictures our programs send.
bool write_camera_file(const std::filesystem::path& file, int frames) {
  namespace cam = orvix_core::camera;
  constexpr std::uint32_t w = cam::kSyntheticWidth, h = cam::kSyntheticHeight;
  std::ofstream out(file, std::ios::binary);
  out << "YUV4MPEG2 W" << w << " H" << h << " F30:1 Ip A1:1 C420jpeg\n";
  std::string row;
  for (int n = 0; n < frames && out; ++n) {
    out << "FRAME\n";
    for (std::uint32_t y = 0; y < h; ++y) out << std::string(w, char(cam::synthetic_luma(n, y)));
    for (int plane = 0; plane < 2; ++plane) {
      for (std::uint32_t y = 0; y < h / 2; ++y) {
        const auto [u, v] = cam::synthetic_chroma(n, y);
        out << std::string(w / 2, char(plane == 0 ? u : v));
      }
    }
  }
  return bool(out);
}

// `seconds` of silence as a 48 kHz 16-bit mono WAV file: the microphone of a person who does
// not speak (our programs' microphones are silent null sinks).
bool write_silence(const std::filesystem::path& file, int seconds) {
  const std::uint32_t data = 48000u * 2u * std::uint32_t(seconds);
  std::ofstream out(file, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(48000);
  u32(48000 * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  out << std::string(data, '\0');
  return bool(out);
}

// `people` Chromium instances in a call of the development server, run by
// peers/chromium_call.py in a network namespace of its own (which needs root). `audio` has
// one WAV file per person; `camera` is the Y4M file, or empty for an audio call.
Side chromium_call(const std::filesystem::path& folder, int people,
                   const std::filesystem::path& camera,
                   const std::vector<std::filesystem::path>& audio) {
  Side side;
  if (!std::filesystem::exists("/usr/lib/chromium/chromium")) {
    side.problem = "Chromium is not installed (scripts/install-deps --bench)";
    return side;
  }
  if (geteuid() != 0) {
    side.problem = "Chromium's call needs root, for its network namespace";
    return side;
  }
  std::vector<std::string> argv{"unshare", "--net", "--", "/usr/bin/python3",
                                std::string(ORVIX_SOURCE_DIR) +
                                    "/apps/desktop/benchmarks/peers/chromium_call.py",
                                "--people", std::to_string(people), "--folder",
                                (folder / "chromium").string(), "--wait",
                                std::to_string(kFullSizeWait.count()), "--span",
                                std::to_string(kSpan.count())};
  if (!camera.empty()) {
    argv.insert(argv.end(), {"--video", camera.string(), "--floor-kbps",
                             std::to_string(kChromiumFloorKbps)});
  }
  for (const auto& wav : audio) argv.insert(argv.end(), {"--audio", wav.string()});
  ChildProcess launcher(
      {.argv = argv, .capture_stdout = true, .log = folder / "chromium-launcher.log"});
  const auto line = launcher.read_line(kFullSizeWait + kSpan + 90s);
  launcher.stop();
  if (!line) {
    side.problem = "Chromium's call gave no result (see chromium-launcher.log)";
    return side;
  }
  const auto result = nlohmann::json::parse(*line, nullptr, false);
  if (!result.is_object()) {
    side.problem = "Chromium's call gave no result it could read";
    return side;
  }
  side.problem = result.value("problem", std::string());
  side.cpu_percent = result.value("cpu_percent", std::vector<double>{});
  side.switches_per_s = result.value("switches_per_s", std::vector<double>{});
  side.sizes = result.value("sizes", std::vector<std::string>{});
  side.all_full_size = result.value("all_full_size", false);
  side.waited_s = result.value("waited_s", 0.0);
  if (side.problem.empty() && int(side.cpu_percent.size()) != people) {
    side.problem = "Chromium's call measured no instance";
  }
  if (side.problem.empty() && !result.value("loopback_only", false)) {
    side.problem = "Chromium's call did not run in a namespace with only loopback";
  }
  return side;
}

std::string joined_sizes(const Side& side) {
  std::string text;
  for (const auto& s : side.sizes) text += (text.empty() ? "" : "; ") + s;
  return text;
}

// "61.2% 58.0% 63.1%".
std::string each_percent(const std::vector<double>& values) {
  std::ostringstream out;
  out.precision(1);
  for (double v : values) out << (out.tellp() > 0 ? " " : "") << std::fixed << v << "%";
  return out.str();
}

// "<temporary folder>/<name>-<process id>", made for a run; the run removes it at its end.
std::filesystem::path made_folder(const std::string& name) {
  const auto folder =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Our call (our_call) on a development server started for it in `folder`, and stopped after.
Side our_call_on_a_devserver(const std::filesystem::path& folder, int people, bool video,
                             const std::filesystem::path& speech) {
  Devserver devserver(folder / "devserver.log", {"--state-dir", (folder / "devserver").string()});
  if (!devserver.running()) {
    Side side;
    side.problem = "the development server did not start";
    return side;
  }
  return our_call(folder, devserver, people, video, speech);
}

void video_call(benchmark::State& state, int people) {
  if (!ready_to_run(state)) return;
  const auto folder = made_folder("orvix-call-cost");
  Side ours, chromium;
  double load_ours = 0, load_chromium = 0;
  for (auto _ : state) {
    load_ours = load_now();
    ours = our_call_on_a_devserver(folder, people, true, {});
    if (!ours.problem.empty()) break;
    // Four seconds of pictures (166 MB), played in a loop.
    std::vector<std::filesystem::path> silent(people, folder / "silence.wav");
    if (!write_camera_file(folder / "camera.y4m", 120) || !write_silence(silent[0], 5)) {
      chromium.problem = "the camera's and microphone's files could not be written";
      break;
    }
    load_chromium = load_now();
    chromium = chromium_call(folder, people, folder / "camera.y4m", silent);
  }
  std::filesystem::remove_all(folder);
  if (!ours.problem.empty()) {
    state.SkipWithError(ours.problem.c_str());
    return;
  }
  const double goal_ratio = people >= 3 ? 0.7 : 0.6;
  state.counters["ours_cpu_percent"] = ours.mean_cpu();
  state.counters["ours_most_cpu_percent"] = ours.most(ours.cpu_percent);
  state.counters["ours_x_server_cpu_percent"] =
      Side{.cpu_percent = ours.x_server_percent}.mean_cpu();
  state.counters["ours_all_full_size"] = ours.all_full_size ? 1 : 0;
  state.counters["ours_full_size_after_s"] = ours.waited_s;
  state.counters["goal_cpu_percent"] = 70;
  state.counters["load_ours"] = load_ours;
  std::string label = "ours per program " + each_percent(ours.cpu_percent) +
                      " (their X servers " + each_percent(ours.x_server_percent) +
                      "), shown " + joined_sizes(ours);
  for (const auto& name : ours.clicked_twice) label += "; " + name + "'s camera clicked twice";
  if (chromium.problem.empty()) {
    const double ratio = ours.mean_cpu() / std::max(chromium.mean_cpu(), 0.1);
    state.counters["chromium_cpu_percent"] = chromium.mean_cpu();
    state.counters["chromium_all_full_size"] = chromium.all_full_size ? 1 : 0;
    state.counters["chromium_full_size_after_s"] = chromium.waited_s;
    state.counters["load_chromium"] = load_chromium;
    state.counters["ratio"] = ratio;
    state.counters["goal_ratio"] = goal_ratio;
    // Only a comparison of the same call counts: every video of both sides at full size.
    state.counters["goals_met"] = ours.all_full_size && chromium.all_full_size &&
                                          ratio <= goal_ratio &&
                                          (people < 3 || ours.most(ours.cpu_percent) <= 70)
                                      ? 1
                                      : 0;
    label += "; Chromium per instance " + each_percent(chromium.cpu_percent) + ", received " +
             joined_sizes(chromium);
  } else {
    label += "; Chromium not measured: " + chromium.problem;
  }
  state.SetLabel(label + "; " + machine_load() + " at the end");
}

void BM_VideoCallCost(benchmark::State& state) { video_call(state, int(state.range(0))); }
BENCHMARK(BM_VideoCallCost)->Arg(3)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AudioCallCost(benchmark::State& state) {
  if (!ready_to_run(state)) return;
  const auto folder = made_folder("orvix-audio-cost");
  Side ours, chromium;
  double load_ours = 0, load_chromium = 0;
  for (auto _ : state) {
    if (!make_speech(folder / "speech.wav", kSpeech) || !write_silence(folder / "silence.wav", 5)) {
      ours.problem = "espeak-ng made no speech";
      break;
    }
    load_ours = load_now();
    ours = our_call_on_a_devserver(folder, 2, false, folder / "speech.wav");
    if (!ours.problem.empty()) break;
    load_chromium = load_now();
    chromium = chromium_call(folder, 2, {}, {folder / "speech.wav", folder / "silence.wav"});
  }
  std::filesystem::remove_all(folder);
  if (!ours.problem.empty()) {
    state.SkipWithError(ours.problem.c_str());
    return;
  }
  state.counters["ours_speaker_cpu_percent"] = ours.cpu_percent[0];
  state.counters["ours_listener_cpu_percent"] = ours.cpu_percent[1];
  state.counters["ours_speaker_switches_per_s"] = ours.switches_per_s[0];
  state.counters["ours_listener_switches_per_s"] = ours.switches_per_s[1];
  state.counters["goal_switches_per_s"] = 250;
  state.counters["load_ours"] = load_ours;
  std::string label;
  if (chromium.problem.empty()) {
    const double ratio = ours.mean_cpu() / std::max(chromium.mean_cpu(), 0.1);
    state.counters["chromium_speaker_cpu_percent"] = chromium.cpu_percent[0];
    state.counters["chromium_listener_cpu_percent"] = chromium.cpu_percent[1];
    state.counters["chromium_speaker_switches_per_s"] = chromium.switches_per_s[0];
    state.counters["chromium_listener_switches_per_s"] = chromium.switches_per_s[1];
    state.counters["load_chromium"] = load_chromium;
    state.counters["ratio"] = ratio;
    state.counters["goal_ratio"] = 0.6;
    state.counters["goals_met"] = ratio <= 0.6 && ours.most(ours.switches_per_s) <= 250 ? 1 : 0;
  } else {
    label = "Chromium not measured: " + chromium.problem + "; ";
  }
  state.SetLabel(label + machine_load() + " at the end");
}
BENCHMARK(BM_AudioCallCost)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace desktop_test
