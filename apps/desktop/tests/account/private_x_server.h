// An X server of the test's own (Xvfb on a free display number), so that the windows a test
// opens and types into are not on the screen other tests capture or click at the same time.
#pragma once

#include <sys/types.h>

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

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace desktop_test
