// What the call benchmarks read from the programs they run: the processor time a process (or a
// whole tree of them) has taken, the sizes of the videos a program showed, from its log, and
// the machine's load, printed beside every figure since other work on the machine moves them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace desktop_test {

// The size the synthetic cameras send at.
inline constexpr std::pair<int, int> kFullSize{1280, 720};

// User and system time `pid` has taken, ended threads included; 0 when it cannot be read.
[[nodiscard]] double cpu_seconds(pid_t pid);

// `root` and every process below it (children, their children...), alive now.
[[nodiscard]] std::vector<pid_t> process_tree(pid_t root);

// The X servers (Xvfb) this process started: the people's computers' displays.
[[nodiscard]] std::vector<pid_t> own_x_servers();

// Every change of size of the videos the program showed, in the order it logged them: the lines
// its sinks log when the size of the decoded frames they receive changes
// ("video size track=alice/camera width=1280 height=720").
[[nodiscard]] std::vector<std::pair<std::string, std::pair<int, int>>> video_size_changes(
    const std::filesystem::path& log);

// The latest size of each video the program showed, from those lines.
[[nodiscard]] std::map<std::string, std::pair<int, int>> video_sizes(
    const std::filesystem::path& log);

// "alice/camera 1280x720, bob/camera 640x360".
[[nodiscard]] std::string sizes_text(const std::map<std::string, std::pair<int, int>>& sizes);

// The machine's load averages, as /proc/loadavg gives them: "load 1.20 1.05 0.98".
[[nodiscard]] std::string machine_load();

// The one-minute load average.
[[nodiscard]] double load_now();

// Points the people at this build's program and checks for the test session's PulseAudio;
// false (the benchmark skipped) without it.
[[nodiscard]] bool ready_to_run(benchmark::State& state);

}  // namespace desktop_test
