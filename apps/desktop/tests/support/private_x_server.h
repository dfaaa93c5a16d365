// X servers of the test's own, so that the windows a test opens and types into are not on the
// screen other tests capture or click at the same time: a plain one (Xvfb on a free display
// number), and one with two heads side by side for the widget's window tests (Xephyr with
// Xinerama, two 960 × 540 screens, nested in a private Xvfb: Xephyr draws into a window of a
// host server). Each is stopped when it is destroyed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace desktop_test {

class PrivateXServer {
 public:
  // Starts Xvfb and waits (up to 10 s) for its display number.
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;

  [[nodiscard]] bool running() const { return !display_.empty(); }
  // ":N"
  [[nodiscard]] const std::string& display() const { return display_; }
  // Kills the server at once (SIGKILL), as when the display server crashes: its clients'
  // connections break without a word. running() is false afterwards.
  void kill_now();
  // Stops the server (SIGSTOP), as when it hangs: its clients' requests wait for answers that
  // do not come. kill_now() still ends it.
  void hang_now();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class TwoHeadXServer {
 public:
  TwoHeadXServer();
  ~TwoHeadXServer();
  TwoHeadXServer(const TwoHeadXServer&) = delete;

  // ":N" of the two-head server; empty when either server would not start.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  std::unique_ptr<PrivateXServer> host_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace desktop_test
