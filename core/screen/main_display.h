// The display a screen share sends: the X server's primary monitor (RandR), matched to one of
// the screen capturer's sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brenthal/src/screen/desktop_capturer.h"

namespace orvix_core::screen {

struct PrimaryMonitor {
  std::string name;  // the RandR output's name ("" when RandR has none)
  int width = 0;
  int height = 0;
};

struct MainDisplay {
  std::int64_t source_id = 0;
  std::string title;
  int width = 0;
  int height = 0;
};

// The primary monitor of the X display in DISPLAY: RandR's primary output (else its first
// connected one, else the whole screen). None without an X display.
[[nodiscard]] std::optional<PrimaryMonitor> primary_monitor();

// The capturer's source for `primary`: the only source there is, else the one titled with the
// monitor's name, else none. Logs "screen share: the main display".
[[nodiscard]] std::optional<MainDisplay> select_main_display(
    const std::vector<brenthal::DesktopSource>& sources,
    const std::optional<PrimaryMonitor>& primary);

}  // namespace orvix_core::screen
