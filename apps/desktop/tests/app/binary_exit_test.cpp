// The real orvix-desktop binary: exit statuses and what it writes, run with an argument
// vector (no shell) in a private environment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The result of one run. A status of -1 means that the program did not exit normally, for example
// because a signal ended it.
struct Outcome {
  int status = -1;
  std::string err;
  bool was_running = false;
};

// Gives each test a scratch folder that serves as home, state and data folder for the program, so
// run() touches no settings of the person running the tests.
class Binary : public testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ORVIX_DESKTOP_BIN");
    // The two literals join into one path, which is used when the environment names no binary.
    bin_ = bin != nullptr ? bin : ORVIX_BINARY_DIR "/apps/desktop/orvix-desktop";
    ASSERT_TRUE(fs::exists(bin_)) << bin_ << " is not built";
    scratch_ =
        fs::temp_directory_path() / ("orvix-bin-test-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers under the same name are cleared first.
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp. If the binary was missing, scratch_ is still empty
    // and there is nothing to remove.
    if (!scratch_.empty()) fs::remove_all(scratch_);
  }

  // Runs the binary with `args`; standard error goes to a file (not a terminal). With
  // `stop_after`, a program still running then is asked to quit with SIGTERM, and
  // `outcome.was_running` tells whether it was.
  Outcome run(const std::vector<std::string>& args, bool with_display = true,
              std::optional<std::chrono::milliseconds> stop_after = std::nullopt) {
    // Runs within one test share this file; it is truncated at each start, so an outcome holds the
    // text of its own run.
    const fs::path err_path = scratch_ / "stderr";
    // This is the program's whole environment. Nothing is inherited, so DISPLAY is absent even
    // when the tests run on a desktop.
    std::vector<std::string> env = {
        "XDG_STATE_HOME=" + (scratch_ / "state").string(),
        "HOME=" + scratch_.string(),
        "ORVIX_DATA_DIR=" + (scratch_ / "data").string(),
        // No keyring is asked: the saved sign-in reads as absent, quickly.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch_ / "no-bus").string(),
        "USER=tester",
    };
    if (with_display) env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argv = {bin_.data()};
    // execve takes pointers to non-const characters but does not write through them, so the cast
    // leaves args as they were.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDERR_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int wstatus = 0;
    Outcome outcome;
    if (stop_after) {
      const auto deadline = std::chrono::steady_clock::now() + *stop_after;
      // waitpid gives 0 while the program runs. If it ends before the deadline, this call reaps it
      // and fills wstatus, and was_running stays false.
      while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
          outcome.was_running = true;
          ::kill(pid, SIGTERM);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // Waits when no limit was given or after SIGTERM was sent. A program that ended by itself in
    // the loop is already reaped, and a second wait would fail.
    if (!stop_after || outcome.was_running) ::waitpid(pid, &wstatus, 0);
    // A program killed by SIGTERM before its handler is in place gives -1 here and not 0, which is
    // why ValidRunLogsToTheRotatedFile allows for start-up time.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.err = read(err_path);
    return outcome;
  }

  // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
  // comparison in the test.
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string bin_;
  fs::path scratch_;
};

// The final newline belongs to the expected text, since the misuse test compares standard error as
// a whole.
const std::string kUsage =
    "usage: orvix-desktop [--server URL] [--reserve URL] [--web URL] [--name NAME] "
    "[--room ROOM] [--camera] [--regular]\n";

TEST_F(Binary, MisuseEndsWithStatus2AndTheExactUsageLine) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--server=https://a.test"}, {"--room"}, {"join"}, {"--Camera"}}) {
    // No time limit is passed, so each of these runs has to end by itself.
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2) << args[0];
    EXPECT_EQ(o.err, kUsage) << args[0];
  }
}

TEST_F(Binary, BadOriginsEndWithStatus2) {
  // The two origins differ only in letter case and a final slash, so they count as the same one
  // and the pair is refused.
  Outcome o = run({"--server", "https://a.test", "--reserve", "HTTPS://A.TEST/"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Failover requires two distinct HTTPS origins.\n" + kUsage);

  // The host is not a loopback address, so plain http is refused. Only the start and end of the
  // message are fixed here.
  o = run({"--server", "http://orvix.example"});
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.err.starts_with("Plain http:// is only allowed")) << o.err;
  EXPECT_TRUE(o.err.ends_with(kUsage));
}

TEST_F(Binary, ValidRunLogsToTheRotatedFile) {
  const fs::path logs = scratch_ / "state" / "Orvix" / "Logs";
  fs::create_directories(logs);
  // The temporary stream is closed at the end of this statement, so the old log is on disk before
  // the program starts and moves it to orvix.previous.log.
  std::ofstream(logs / "orvix.log") << "the run before\n";

  // It keeps its first window open until asked to quit, then ends normally. It is asked once it
  // has had time to set up its signal handlers: a sanitizer build starts several times slower.
#if defined(__SANITIZE_ADDRESS__)
  const auto start_up = std::chrono::milliseconds(8000);
#else
  const auto start_up = std::chrono::milliseconds(1500);
#endif
  const Outcome o = run({"--server", "http://127.0.0.1:9", "--name", "Ann"}, true, start_up);
  EXPECT_TRUE(o.was_running);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read(logs / "orvix.previous.log"), "the run before\n");
  const std::string log = read(logs / "orvix.log");
  // The version is part of the expected text and has to change together with the program's.
  EXPECT_NE(log.find("orvix_desktop: orvix 0.7.0 ("), std::string::npos) << log;
  EXPECT_NE(log.find("), server http://127.0.0.1:9\n"), std::string::npos) << log;
  // Follows from the bus address in run(), which names a socket that does not exist.
  EXPECT_NE(log.find("no saved sign-in: no keyring is available"), std::string::npos) << log;
}

TEST_F(Binary, NoDisplayIsAFatalErrorWithStatus101) {
  // With neither QT_QPA_PLATFORM nor DISPLAY set, the program has no screen to open. The error
  // must reach both standard error and the log.
  const Outcome o = run({"--server", "https://own.test"}, /*with_display=*/false);
  EXPECT_EQ(o.status, 101);
  EXPECT_NE(o.err.find(": failed to initialize X11 platform\n"), std::string::npos) << o.err;
  const std::string log = read(scratch_ / "state" / "Orvix" / "Logs" / "orvix.log");
  EXPECT_NE(log.find("orvix_desktop: fatal error at "), std::string::npos) << log;
}

}  // namespace
