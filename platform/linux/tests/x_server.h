// A private X server for one test process, so that window tests running in parallel never share
// a pointer or a keyboard. Started with -displayfd; stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvix_linux::window::testing {

class XServer {
 public:
  // Starts `argv` (an X server taking -displayfd); display() is empty when it did not start.
  explicit XServer(std::vector<std::string> argv);
  ~XServer();
  XServer(const XServer&) = delete;

  // ":N", or empty.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace orvix_linux::window::testing
