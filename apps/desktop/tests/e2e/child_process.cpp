/*
 * Forks and execs a program, feeds it optional input, reads its captured output within time limits
 * and ends it with the owning object. Two fields carry the state: pid_ is -1 once the child is
 * reaped, or was never started, which makes wait and stop return at once, and output_ stays open
 * after the exit so that what is left in the pipe can still be read. read_line builds on
 * read_some; stop and run_to_end build on wait, which reaps a child that has ended.
 */
#include "apps/desktop/tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace desktop_test {
namespace {

// The pointers lead into `strings`, which must outlive them unchanged; exec needs the closing
// null.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (options.stdin_text && pipe(in) != 0) return;
  if (options.capture_stdout && pipe(out) != 0) return;
  // What allocates is done before fork: in the child, a heap lock held by another thread of the
  // test would never be released.
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env;
  if (options.env) {
    env = *options.env;
  } else {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  }
  auto args = pointers(argv);
  auto envp = pointers(env);
  const std::string log = options.log ? options.log->string() : "/dev/null";
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl, no death signal will come; a parent pid of 1 shows that.
    if (getppid() == 1) _exit(127);
    setpgid(0, 0);
    const int sink = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in[0] >= 0) {
      dup2(in[0], STDIN_FILENO);
    } else if (const int null = open("/dev/null", O_RDONLY); null >= 0) {
      dup2(null, STDIN_FILENO);
    }
    if (out[1] >= 0) {
      dup2(out[1], STDOUT_FILENO);
    } else if (sink >= 0) {
      dup2(sink, STDOUT_FILENO);
    }
    if (sink >= 0) dup2(sink, STDERR_FILENO);
    // A copy of in[1] left open here would keep the child's own stdin from ever reaching its end.
    for (int fd : {in[0], in[1], out[0], out[1], sink}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (in[0] >= 0) close(in[0]);
  if (out[1] >= 0) close(out[1]);
  if (in[1] >= 0) {
    if (pid_ > 0) {
      const std::string& text = *options.stdin_text;
      (void)!write(in[1], text.data(), text.size());
    }
    close(in[1]);
  }
  output_ = out[0];
  // Lets the loop in read_some stop at an emptied pipe instead of blocking.
  if (output_ >= 0) fcntl(output_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  stop();
  if (output_ >= 0) close(output_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), output_(other.output_), pending_(std::move(other.pending_)) {
  other.pid_ = -1;
  other.output_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    if (output_ >= 0) close(output_);
    pid_ = other.pid_;
    output_ = other.output_;
    pending_ = std::move(other.pending_);
    other.pid_ = -1;
    other.output_ = -1;
  }
  return *this;
}

std::string ChildProcess::read_some(std::chrono::milliseconds limit) {
  if (output_ < 0) return {};
  pollfd p{output_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return {};
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Checked before the deadline, so a buffered line is returned even with a zero limit; of
    // "a\nbc", "a" is returned and "bc" stays.
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    const std::string more = read_some(left);
    if (more.empty() && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pending_ += more;
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The pid may be reused after reaping, so it is forgotten. A death by SIGKILL (9) gives 137.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (wait(grace)) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    // For "/usr/bin:/bin" end is 8, then 13 (the size), and at = 14 ends the loop.
    const auto end = std::min(dirs.find(':', at), dirs.size());
    const auto candidate = std::filesystem::path(dirs.substr(at, end - at)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

bool run_to_end(const ChildOptions& options, std::chrono::milliseconds limit) {
  ChildProcess child(options);
  // On a time-out this is none, and the destructor then stops the child, which can add its grace
  // time to `limit`.
  const auto status = child.wait(limit);
  return status && *status == 0;
}

}  // namespace desktop_test
