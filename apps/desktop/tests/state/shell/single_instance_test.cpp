// A later start hands its links to the running program over the per-user socket and ends.
// Two real processes of orvix-desktop, each with an argument vector and a private environment.

#include "apps/desktop/src/state/shell/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvix_desktop::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
    ASSERT_NE(bin, nullptr);
    bin_ = bin;
    scratch_ = fs::temp_directory_path() / ("orvix-single-" + std::to_string(::getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "run");
    ::chmod((scratch_ / "run").c_str(), 0700);
  }
  void TearDown() override {
    for (const pid_t pid : running_) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    fs::remove_all(scratch_);
  }

  std::vector<std::string> environment() const {
    return {
        "XDG_RUNTIME_DIR=" + (scratch_ / "run").string(),
        "XDG_STATE_HOME=" + (scratch_ / "state").string(),
        "HOME=" + scratch_.string(),
        "ORVIX_DATA_DIR=" + (scratch_ / "data").string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch_ / "no-bus").string(),
        "QT_QPA_PLATFORM=offscreen",
        "USER=tester",
    };
  }

  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), bin_);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env = environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    running_.push_back(pid);
    return pid;
  }

  // The exit status, or -1 when the process has not ended within `limit`.
  int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // Waits until the log holds `text`.
  bool log_shows(const std::string& text, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(scratch_ / "state" / "Orvix" / "Logs" / "orvix.log");
      std::stringstream s;
      s << in.rdbuf();
      if (s.str().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::string bin_;
  fs::path scratch_;
  std::vector<pid_t> running_;
};

TEST_F(SingleInstance, LaterStartHandsItsLinksToTheRunningProgram) {
  const pid_t first = start({"--server", "http://127.0.0.1:9", "--name", "Ann"});
  // The first program is ready once its socket exists.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto socket_ready = [&] {
    for (const auto& entry : fs::directory_iterator(scratch_ / "run")) {
      if (entry.is_socket()) return true;
    }
    return false;
  };
  while (!socket_ready() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(socket_ready());

  const pid_t second = start({"--server", "http://127.0.0.1:9",
                              "orvix://join/a\x01"
                              "b"});
  EXPECT_EQ(wait_for(second, 5s), 0);
  // The first program received it and ran it through its link reader, which refused it.
  EXPECT_TRUE(log_shows("a later start handed over a link"));
  EXPECT_TRUE(log_shows("not a call link: orvix://join/a\\x01b"));

  EXPECT_EQ(wait_for(first, 0ms), -1) << "the first program is still running";
  ::kill(first, SIGTERM);
  EXPECT_EQ(wait_for(first, 5s), 0);
}

TEST_F(SingleInstance, ASecondProgramLeavesTheRunningProgramsLogAlone) {
  const fs::path logs = scratch_ / "state" / "Orvix" / "Logs";
  const pid_t first = start({"--server", "http://127.0.0.1:9", "--name", "Ann"});
  ASSERT_TRUE(log_shows("orvix 0.7.0"));
  struct stat before {};
  ASSERT_EQ(::stat((logs / "orvix.log").c_str(), &before), 0);

  // Without a link to hand over, a later start runs beside it (twice, as a person would try).
  // It is asked to quit once it has had time to set up its signal handlers: a sanitizer build
  // starts several times slower, and its exit, with the leak check over the whole heap, took
  // more than 5 s on a loaded machine.
#if defined(__SANITIZE_ADDRESS__)
  const auto start_up = 8000ms;
  const auto exit_within = 20s;
#else
  const auto start_up = 1500ms;
  const auto exit_within = 5s;
#endif
  for (int attempt = 0; attempt < 2; ++attempt) {
    const pid_t second = start({"--server", "http://127.0.0.1:9", "--name", "Bo"});
    std::this_thread::sleep_for(start_up);
    EXPECT_EQ(wait_for(second, 0ms), -1) << "it runs, with the store notice";
    ::kill(second, SIGTERM);
    EXPECT_EQ(wait_for(second, exit_within), 0);
  }
  struct stat after {};
  ASSERT_EQ(::stat((logs / "orvix.log").c_str(), &after), 0) << "the running log is still there";
  EXPECT_EQ(after.st_ino, before.st_ino) << "and it is the file the first program writes";
  EXPECT_FALSE(fs::exists(logs / "orvix.previous.log"));

  ::kill(first, SIGTERM);
  EXPECT_EQ(wait_for(first, exit_within), 0);
}

TEST_F(SingleInstance, WithoutARunningProgramNothingIsHandedOver) {
  auto socket = instance_socket_path([this](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_RUNTIME_DIR") return (scratch_ / "run").string();
    if (std::string_view(name) == "ORVIX_DATA_DIR") return (scratch_ / "data").string();
    return std::nullopt;
  });
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->parent_path(), scratch_ / "run");
  const std::vector<std::string> links = {"orvix://join/x"};
  EXPECT_FALSE(hand_links_to_running_program(*socket, links));

  // A data folder of its own gives a socket of its own; no runtime folder gives none.
  auto other = instance_socket_path([this](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_RUNTIME_DIR") return (scratch_ / "run").string();
    if (std::string_view(name) == "ORVIX_DATA_DIR") return (scratch_ / "other").string();
    return std::nullopt;
  });
  EXPECT_NE(socket, other);
  EXPECT_FALSE(instance_socket_path([](const char*) { return std::optional<std::string>(); }));
}

}  // namespace
}  // namespace orvix_desktop::shell
