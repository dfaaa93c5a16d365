// A program the end-to-end test starts: argument vector and environment given whole (never a
// shell), ended with the test even when the test aborts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

struct ChildOptions {
  std::vector<std::string> argv;                // argv[0] is looked up on PATH
  std::optional<std::vector<std::string>> env;  // none: the test's own environment
  std::optional<std::string> stdin_text;        // written, then the pipe is closed
  bool capture_stdout = false;                  // else standard output goes to `log`
  std::optional<std::filesystem::path> log;     // standard error (and output); else /dev/null
};

class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // Reads captured standard output up to the next newline (without it); none on end or time-out.
  [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Reads whatever captured output is there now, waiting at most `limit` for the first bytes.
  [[nodiscard]] std::string read_some(std::chrono::milliseconds limit);
  // Waits for the exit; its status, or none when it is still running after `limit`.
  [[nodiscard]] std::optional<int> wait(std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL after `grace`; reaps it.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Whether a program of this name is on PATH.
[[nodiscard]] bool have_program(const std::string& name);

// Runs a program to its end (at most `limit`); true when it exits with 0.
bool run_to_end(const ChildOptions& options,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

}  // namespace desktop_test
