/*
 * Starts a private host X server, then forks a child that becomes Xephyr, the two-screen server
 * nested in it. Xephyr writes its display number into a pipe, and the parent turns that line, say
 * "7\n", into ":7". On a failure or after ten seconds the display string stays empty.
 */
#include "apps/desktop/tests/widget/two_head_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace desktop_test {

TwoHeadXServer::TwoHeadXServer() : host_(std::make_unique<PrivateXServer>()) {
  if (!host_->running()) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    setenv("DISPLAY", host_->display().c_str(), 1);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xephyr", "Xephyr", "-displayfd", fd.c_str(), "+xinerama", "-screen", "960x540",
           "-screen", "960x540", "-nolisten", "tcp", "-ac", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close, read() could not return 0 when Xephyr exits early, and the loop would run
  // to its deadline.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) {
      display_ = ":" + number.substr(0, number.find('\n'));
      break;
    }
  }
  close(fds[0]);
}

TwoHeadXServer::~TwoHeadXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // The host goes last, because Xephyr is its client until reaped.
  host_.reset();
}

}  // namespace desktop_test
