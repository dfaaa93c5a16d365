#include "core/tests/ffmpeg_tools.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

extern char** environ;

namespace orvix_core::test {
namespace {

// Runs a tool with `args` and gives what it wrote to stdout, or none when it failed.
std::optional<std::string> run(std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace

bool ffmpeg_tools_present() {
  return run({"ffprobe", "-version"}).has_value() && run({"ffmpeg", "-version"}).has_value();
}

std::optional<double> probed_seconds(const std::filesystem::path& file) {
  auto text = run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                   "default=noprint_wrappers=1:nokey=1", file.string()});
  if (!text) return std::nullopt;
  try {
    return std::stod(*text);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<float>> decoded_samples(const std::filesystem::path& file) {
  auto bytes = run({"ffmpeg", "-v", "error", "-xerror", "-i", file.string(), "-f", "f32le", "-ac",
                    "1", "-ar", "48000", "-"});
  if (!bytes) return std::nullopt;
  std::vector<float> samples(bytes->size() / sizeof(float));
  std::memcpy(samples.data(), bytes->data(), samples.size() * sizeof(float));
  return samples;
}

double tone_level(std::span<const float> samples, double hz) {
  if (samples.empty()) return 0.0;
  const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 48000.0);
  double s1 = 0.0, s2 = 0.0;
  for (const float x : samples) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

}  // namespace orvix_core::test
