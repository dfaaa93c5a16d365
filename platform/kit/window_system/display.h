// A display (monitor) as the window system reports it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/foundation/geometry.h"

namespace kit {

using DisplayId = std::uint64_t;

struct Display {
  DisplayId id = 0;
  std::string name;
  Rect bounds;         // logical pixels in desktop coordinates
  double scale = 1.0;  // device pixels per logical pixel
  bool primary = false;
  Rect work_area;         // bounds less task bars and docks; empty when the system reports none
  double refresh_hz = 0;  // pictures shown a second; 0 when the system reports none
  friend bool operator==(const Display&, const Display&) = default;

  // The work area, or the whole display when the system reports none.
  [[nodiscard]] Rect work() const {
    return work_area.size.width > 0 && work_area.size.height > 0 ? work_area : bounds;
  }
};

}  // namespace kit
