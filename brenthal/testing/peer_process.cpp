/*
 * Starts a child program with fork and execv, exchanges newline-ended text with it over two pipes,
 * and collects its exit status. Bytes read past a newline stay in pending_ for the next call. The
 * reaped flag keeps a finished pid, which the system may reuse, from being waited for or signalled
 * again.
 */
#include "brenthal/testing/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace brenthal::testing {

PeerProcess::PeerProcess(std::vector<std::string> argv, std::string cwd) {
  int to_child[2];
  int from_child[2];
  // dup2 does not copy the close-on-exec flag, so the child keeps only its standard input and
  // output, and the original pipe ends close at execv.
  if (argv.empty() || pipe2(to_child, O_CLOEXEC) != 0) return;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The peer ends with the benchmark, even when the benchmark is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    // A failed chdir or execv shows up in wait() as exit status 127.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  close(to_child[0]);
  // While the parent held this write end, read_line() could never see end of file.
  close(from_child[1]);
  input_ = to_child[1];
  output_ = from_child[0];
  if (pid_ < 0) {
    close(input_);
    close(output_);
    input_ = output_ = -1;
  }
}

PeerProcess::~PeerProcess() {
  if (input_ >= 0) close(input_);
  if (pid_ > 0 && !reaped_) {
    if (wait(std::chrono::milliseconds(2000)) == -1 && !reaped_) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  if (output_ >= 0) close(output_);
}

bool PeerProcess::write_line(std::string_view line) {
  if (input_ < 0) return false;
  std::string text(line);
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    // A pipe may accept only part of the text, so the loop goes on with the rest.
    const ssize_t n = ::write(input_, rest.data(), rest.size());
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> PeerProcess::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd fd{output_, POLLIN, 0};
    // A timeout or an interrupted poll returns to the deadline check above, which ends the loop.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

int PeerProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0 || reaped_) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    // waitpid has no time limit of its own, so the status is polled every millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace brenthal::testing
