/*
 * Starts X servers as child processes and points DISPLAY at them. XServer learns its display
 * number through a pipe that the server writes to, and stops its child when destroyed. OwnDisplay
 * keeps one XServer per screen string for the whole process and swaps the environment variable
 * around its own lifetime.
 */
#include "platform/linux/testing/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

extern char** environ;

namespace orvix_linux::testing {

XServer::XServer(std::vector<std::string> argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  argv.push_back("-displayfd");
  argv.push_back("3");
  std::vector<char*> args;
  // The pointers are taken after the last push_back, which could have moved the strings.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that exits early gives end of file here and not a
  // wait for the timeout.
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Ten seconds is the limit for each wait; "99" and a newline become ":99".
  while (poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

OwnDisplay::OwnDisplay(const std::string& screen) {
  static std::mutex mutex;
  // Never deleted, the map included: see the header. A map destroyed at exit would leave its
  // servers unreachable, which the leak check reports.
  static auto* servers = new std::map<std::string, XServer*>();
  {
    std::lock_guard lock(mutex);
    auto& server = (*servers)[screen];
    // A server that failed to start stays in the map as well, so the same screen is not tried
    // again.
    if (server == nullptr) {
      server = new XServer({"Xvfb", "-terminate", "-screen", "0", screen, "-nolisten", "tcp"});
    }
    display_ = server->display();
  }
  if (display_.empty()) return;
  if (const char* before = std::getenv("DISPLAY")) before_ = before;
  setenv("DISPLAY", display_.c_str(), 1);
}

OwnDisplay::~OwnDisplay() {
  if (display_.empty()) return;
  if (before_) {
    setenv("DISPLAY", before_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace orvix_linux::testing
