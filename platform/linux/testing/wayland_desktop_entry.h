// A test case's stay on the headless Wayland desktop of scripts/wayland-session.
//
// A test program there may keep the caller's X server for its X cases (the session's
// --beside-x): then only its Wayland cases run on the desktop, each entering it for its own
// duration. Entering points WAYLAND_DISPLAY, DISPLAY (the desktop's XWayland),
// XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP at the desktop, from the ORVIX_WAYLAND_ variables
// the session gives; leaving puts back what was there. Inside a plain session they already
// point there, and outside any it does nothing.
//
//   void SetUp() override { entry_.emplace(); ... }   // std::optional<WaylandDesktopEntry>
//
// Main test thread only, while no other thread of the test reads the environment.
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace orvix_linux::testing {

class WaylandDesktopEntry {
 public:
  WaylandDesktopEntry() {
    const char* wayland = std::getenv("ORVIX_WAYLAND_DISPLAY");
    const char* x = std::getenv("ORVIX_WAYLAND_X_DISPLAY");
    if (!std::getenv("ORVIX_WAYLAND_SESSION") || !wayland || !x) return;
    const std::array<std::string, kNames.size()> values = {wayland, x, "wayland", "sway"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (const char* before = std::getenv(kNames[i])) saved_[i] = before;
      setenv(kNames[i], values[i].c_str(), 1);
    }
    entered_ = true;
  }
  ~WaylandDesktopEntry() {
    if (!entered_) return;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  WaylandDesktopEntry(const WaylandDesktopEntry&) = delete;
  WaylandDesktopEntry& operator=(const WaylandDesktopEntry&) = delete;

 private:
  static constexpr std::array<const char*, 4> kNames = {"WAYLAND_DISPLAY", "DISPLAY",
                                                        "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"};
  std::array<std::optional<std::string>, kNames.size()> saved_;
  bool entered_ = false;
};

}  // namespace orvix_linux::testing
