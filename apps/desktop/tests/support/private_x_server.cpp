#include "apps/desktop/tests/support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace desktop_test {
namespace {

// Starts the X server `argv` (its -displayfd argument is added) with DISPLAY set to
// `host_display` when given, and waits up to 10 s for the display number it reports. Sets `pid`
// when it was started; the display (":N") is empty when it did not report one.
std::string start_x_server(std::vector<std::string> argv, const std::string& host_display,
                           pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    if (!host_display.empty()) setenv("DISPLAY", host_display.c_str(), 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  std::string number;
  std::string display;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) {
      display = ":" + number.substr(0, number.find('\n'));
      break;
    }
  }
  close(fds[0]);
  return display;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);  // a hung server ends too
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateXServer::PrivateXServer() {
  display_ = start_x_server({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {}, pid_);
}

PrivateXServer::~PrivateXServer() { stop(pid_); }

void PrivateXServer::kill_now() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  display_.clear();
}

void PrivateXServer::hang_now() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

TwoHeadXServer::TwoHeadXServer() : host_(std::make_unique<PrivateXServer>()) {
  if (!host_->running()) return;
  display_ = start_x_server({"Xephyr", "+xinerama", "-screen", "960x540", "-screen", "960x540",
                             "-nolisten", "tcp", "-ac"},
                            host_->display(), pid_);
}

TwoHeadXServer::~TwoHeadXServer() {
  stop(pid_);
  host_.reset();
}

}  // namespace desktop_test
