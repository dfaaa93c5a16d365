/*
 * Runs a dbus-daemon as a child process on a socket in a fresh temporary folder. The constructor
 * writes the configuration, starts the daemon and waits for its socket to appear; the destructor
 * undoes this in reverse.
 */
#include "platform/linux/testing/private_bus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace orvix_linux::testing {

PrivateBus::PrivateBus() {
  char folder[] = "/tmp/orvix-bus.XXXXXX";
  if (!mkdtemp(folder)) return;
  folder_ = folder;
  // The temporary stream closes at the end of this statement, so the configuration is on disk
  // before the daemon starts.
  std::ofstream(folder_ + "/bus.conf")
      << "<busconfig><type>session</type><listen>unix:path=" << folder_
      << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
      << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow "
         "own=\"*\"/></policy></busconfig>";
  const std::string config = "--config-file=" + folder_ + "/bus.conf";
  const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", nullptr};
  if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) !=
      0) {
    pid_ = -1;
    return;
  }
  // Polls every 10 ms, at most 200 times, or about two seconds.
  for (int i = 0; i < 200 && access((folder_ + "/bus").c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  address_ = "unix:path=" + folder_ + "/bus";
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, and makes sure the daemon has ended before its folder is deleted.
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

}  // namespace orvix_linux::testing
