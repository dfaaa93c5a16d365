// A private X server for one test process, so that window tests running in parallel never share
// a pointer or a keyboard. Started with -displayfd; stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace orvix_linux::testing {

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

// DISPLAY pointed, while this lives, at an Xvfb of the process's own with `screen` as its screen
// ("1280x720x24"), for a test whose pictures no window that another test opens on the shared
// screen may cover; set back after. The first display of a screen size in the process starts
// its server, which is never stopped from here: a screen capture may hold its connection a while
// after the test, and an X server gone under Xlib ends the process. It ends by itself
// (-terminate) once its last client has gone. display() is empty, and DISPLAY left as it was,
// when the server did not start.
class OwnDisplay {
 public:
  explicit OwnDisplay(const std::string& screen);
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;

  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::optional<std::string> before_;
};

}  // namespace orvix_linux::testing
