// An X server with two heads side by side for the widget's window tests: Xephyr with Xinerama,
// two 960 × 540 screens, nested in a private Xvfb (Xephyr draws into a window of a host
// server). Started and stopped by the test; `display()` is empty when either would not start.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "apps/desktop/tests/account/private_x_server.h"

namespace desktop_test {

class TwoHeadXServer {
 public:
  TwoHeadXServer();
  ~TwoHeadXServer();
  TwoHeadXServer(const TwoHeadXServer&) = delete;

  // ":N" of the two-head server.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  std::unique_ptr<PrivateXServer> host_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace desktop_test
