// A display (monitor) as the window system reports it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/geometry.h"

namespace kit {

using DisplayId = std::uint64_t;

struct Display {
  DisplayId id = 0;
  std::string name;
  Rect bounds;         // logical pixels in desktop coordinates
  double scale = 1.0;  // device pixels per logical pixel
  bool primary = false;
  friend bool operator==(const Display&, const Display&) = default;
};

}  // namespace kit
