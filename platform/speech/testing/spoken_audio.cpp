/*
 * Makes audio samples for tests, either with outside programs or from a seeded generator. For
 * speech, one program writes a WAV file into a fresh temporary folder and a second converts it to
 * raw floats, which are read back before the folder is removed. Both run as child processes that
 * must exit with status 0, and the second starts only if the first succeeded.
 */
#include "platform/speech/testing/spoken_audio.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

extern char** environ;

namespace speech::testing {

bool run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawnp finds the end of the arguments by this null pointer. The other pointers borrow
  // from argv, which outlives the call.
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so only that case tries again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child killed by a signal counts as failed, too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::expected<std::vector<float>, std::string> speak(const std::string& text, int sample_rate) {
  char pattern[] = "/tmp/orvix-speak.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::unexpected("cannot make a temporary folder");
  const std::filesystem::path dir(pattern);
  const auto wav = (dir / "speech.wav").string();
  const auto raw = (dir / "speech.f32").string();
  std::vector<float> samples;
  std::string failure;
  if (!run_program({"espeak-ng", "-v", "en-us+f2", "-s", "140", "-w", wav, text})) {
    failure = "espeak-ng failed";
  } else if (!run_program({"sox", wav, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                           "-r", std::to_string(sample_rate), raw})) {
    failure = "sox failed";
  } else {
    // Opened at its end so that tellg gives the size: 64000 bytes make 16000 samples.
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    auto size = static_cast<std::size_t>(in.tellg());
    samples.resize(size / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  // Removal comes before the failure is returned, so both outcomes clean up, and an error in it
  // does not change the result.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!failure.empty()) return std::unexpected(failure);
  return samples;
}

std::vector<float> white_noise(std::size_t count, float peak, std::uint32_t seed) {
  // The standard fixes this generator's sequence but not how the distribution maps it to floats,
  // so samples for one seed can differ between standard libraries.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-peak, peak);
  std::vector<float> samples(count);
  for (auto& s : samples) s = uniform(random);
  return samples;
}

}  // namespace speech::testing
