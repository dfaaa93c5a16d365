/*
 * Turns what Linux keeps in /proc, and the lines a program writes to its log, into the figures the
 * benchmarks print. Nothing is kept between calls: each one opens its source anew, so a caller can
 * poll while the programs run. The processor time is a running total, so a share of a core takes
 * two readings and the time between them. The X servers are found by walking the process tree down
 * from the benchmark itself, and the latest video sizes are folded from the log's list of changes.
 */
#include "apps/desktop/benchmarks/call_measures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "apps/desktop/tests/e2e/child_process.h"

namespace desktop_test {

double cpu_seconds(pid_t pid) {
  // Fields 14 and 15 of /proc/PID/stat, after the parenthesised name (which may hold spaces).
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The last ')' is the one that closes the name, since the name may hold brackets too.
  const auto close = text.rfind(')');
  // A process that is gone leaves the text empty, which ends here as 0.
  if (close == std::string::npos || close + 2 > text.size()) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Skipping ") " puts the stream at field 3, the state, hence the count from 3. At 100 ticks a
  // second, fields of 250 and 50 give 3.0 s.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

namespace {

// Field 4 of /proc/PID/stat; -1 when the process is gone.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::atoi(name.c_str());
    // Leaves out processes that ended during the scan (-1) and those whose parent is 0.
    if (const pid_t parent = parent_of(pid); parent > 0) children[parent].push_back(pid);
  }
  std::vector<pid_t> tree{root};
  // Goes by index because the vector grows inside the loop, which would invalidate iterators; each
  // added child is visited in its turn.
  for (size_t i = 0; i < tree.size(); ++i) {
    if (auto it = children.find(tree[i]); it != children.end()) {
      tree.insert(tree.end(), it->second.begin(), it->second.end());
    }
  }
  return tree;
}

std::vector<pid_t> own_x_servers() {
  std::vector<pid_t> servers;
  // Starting from this process keeps other Xvfb servers on the machine out of the figure.
  for (const pid_t pid : process_tree(getpid())) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    if (name == "Xvfb") servers.push_back(pid);
  }
  return servers;
}

std::vector<std::pair<std::string, std::pair<int, int>>> video_size_changes(
    const std::filesystem::path& log) {
  std::vector<std::pair<std::string, std::pair<int, int>>> changes;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("video size track=");
    if (at == std::string::npos) continue;
    // 17 is the length of "video size track=", so the first word read is the track's name.
    std::istringstream fields(line.substr(at + 17));
    std::string track, width, height;
    if (!(fields >> track >> width >> height) || width.rfind("width=", 0) != 0 ||
        height.rfind("height=", 0) != 0) {
      continue;
    }
    changes.emplace_back(track,
                         std::pair{std::atoi(width.c_str() + 6), std::atoi(height.c_str() + 7)});
  }
  return changes;
}

std::map<std::string, std::pair<int, int>> video_sizes(const std::filesystem::path& log) {
  std::map<std::string, std::pair<int, int>> sizes;
  // Changes come in log order, so a later size replaces the earlier one.
  for (auto& [track, size] : video_size_changes(log)) sizes[track] = size;
  return sizes;
}

std::string sizes_text(const std::map<std::string, std::pair<int, int>>& sizes) {
  std::string text;
  for (const auto& [track, size] : sizes) {
    text += (text.empty() ? "" : ", ") + track + " " + std::to_string(size.first) + "x" +
            std::to_string(size.second);
  }
  return text.empty() ? "none" : text;
}

std::string machine_load() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  // Five characters of six-decimal text: 1.2 gives "1.200", 12.34 gives "12.34".
  return "load " + std::to_string(one).substr(0, 5) + " " + std::to_string(five).substr(0, 5) +
         " " + std::to_string(fifteen).substr(0, 5);
}

double load_now() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

bool ready_to_run(benchmark::State& state) {
  using namespace std::chrono_literals;
  // A program already named in the environment is kept.
  if (!std::getenv("ORVIX_DESKTOP_BIN")) setenv("ORVIX_DESKTOP_BIN", ORVIX_DESKTOP_BINARY, 1);
  if (run_to_end({.argv = {"pactl", "info"}}, 5s)) return true;
  state.SkipWithError("no PulseAudio server: run it under scripts/run-tests BUILD --run");
  return false;
}

}  // namespace desktop_test
