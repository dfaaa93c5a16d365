// A peer program run beside a benchmark: the independent stack (a python script, curl) that a
// figure of ours is compared with in the same run.
//
// The program is started from an argument vector (no shell, no PATH search) with its standard
// input and output as pipes, spoken to in lines; standard error is the caller's. Destruction
// closes its input, sends SIGTERM if it is still running, and reaps it. Used from one thread.

#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenthal::testing {

class PeerProcess {
 public:
  // `argv[0]` is the program's full path. `cwd` empty keeps the caller's working directory.
  explicit PeerProcess(std::vector<std::string> argv, std::string cwd = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // False when the program could not be started.
  [[nodiscard]] bool started() const { return pid_ > 0; }
  // Writes `line` and a newline; false when the program no longer reads.
  bool write_line(std::string_view line);
  // The next line the program prints (without its newline); nothing when it printed none
  // within `limit` or closed its output.
  [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Waits up to `limit` for the program to end; its exit status, or -1 (still running,
  // killed by a signal, or never started).
  int wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int input_ = -1;   // the program's standard input
  int output_ = -1;  // the program's standard output
  std::string pending_;
  bool reaped_ = false;
};

}  // namespace brenthal::testing
