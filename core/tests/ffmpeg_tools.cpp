#include "core/tests/ffmpeg_tools.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

std::optional<std::vector<ProbedStream>> probed_streams(const std::filesystem::path& file) {
  auto text = run({"ffprobe", "-v", "error", "-show_entries",
                   "stream=codec_type,codec_name,width,height,r_frame_rate", "-of", "csv=p=0:nk=0",
                   file.string()});
  if (!text) return std::nullopt;
  // One line per stream: "codec_name=h264,codec_type=video,width=640,...".
  std::vector<ProbedStream> streams;
  std::size_t at = 0;
  while (at < text->size()) {
    const std::size_t end = std::min(text->find('\n', at), text->size());
    const std::string line = text->substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    ProbedStream stream;
    std::size_t field = 0;
    while (field < line.size()) {
      const std::size_t stop = std::min(line.find(',', field), line.size());
      const std::string pair = line.substr(field, stop - field);
      field = stop + 1;
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = pair.substr(0, eq);
      const std::string value = pair.substr(eq + 1);
      if (key == "codec_type") stream.type = value;
      if (key == "codec_name") stream.codec = value;
      if (key == "width") stream.width = std::atoi(value.c_str());
      if (key == "height") stream.height = std::atoi(value.c_str());
      if (key == "r_frame_rate") stream.frame_rate = value;
    }
    streams.push_back(stream);
  }
  return streams;
}

bool decodes_whole(const std::filesystem::path& file) {
  return run({"ffmpeg", "-v", "error", "-xerror", "-i", file.string(), "-f", "null", "-"})
      .has_value();
}

std::optional<std::array<std::uint8_t, 3>> picture_colour(const std::filesystem::path& file,
                                                          double seconds) {
  auto bytes = run({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i", file.string(),
                    "-frames:v", "1", "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt",
                    "rgb24", "-"});
  if (!bytes || bytes->size() != 3) return std::nullopt;
  return std::array<std::uint8_t, 3>{std::uint8_t((*bytes)[0]), std::uint8_t((*bytes)[1]),
                                     std::uint8_t((*bytes)[2])};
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
