// The real program (ORVIX_DESKTOP_BIN) as a child process of a test, on an X display of the
// test's choosing (Qt's xcb platform) with a data folder of its own, and the keyring entry that
// starts it signed in.
//
//   desktop_test::keep_session_in_keyring(devserver.service(), folder / "bo", bo.token);
//   desktop_test::DesktopProgram bo({.args = {"--server", devserver.service()},
//                                    .data = folder / "bo", .display = xserver.display()});
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace desktop_test {

struct DesktopProgramOptions {
  std::vector<std::string> args;  // after the program's path
  std::filesystem::path data;     // ORVIX_DATA_DIR
  std::string display;            // DISPLAY
  std::vector<std::string> env;   // more KEY=VALUE entries, over the test's own
};

class DesktopProgram {
 public:
  // Starts the program; nothing when ORVIX_DESKTOP_BIN is not set (`started()` tells).
  explicit DesktopProgram(const DesktopProgramOptions& options);
  // SIGTERM, then SIGKILL after 5 s: the program saves its store as it ends.
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  // The program's process id; -1 when it did not start.
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Writes `token` into the session's keyring entry of `server` for a program whose data folder is
// `data`, so that it starts signed in; false when the keyring refused. `forget_session_in_keyring`
// removes it again.
[[nodiscard]] bool keep_session_in_keyring(const std::string& server,
                                           const std::filesystem::path& data,
                                           const std::string& token);
void forget_session_in_keyring(const std::string& server, const std::filesystem::path& data);

}  // namespace desktop_test
