// Input events as the kit sees them, in window logical pixels.
#pragma once

#include <string>

#include "platform/kit/foundation/geometry.h"

namespace kit {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Super/Windows key
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class MouseButton { Left, Right, Middle, None };

struct MouseEvent {
  enum class Kind { Down, Up, Move, Exit, Wheel, Pinch };
  Kind kind = Kind::Move;
  Point position;
  MouseButton button = MouseButton::None;
  Modifiers modifiers;
  Point wheel_delta;      // Wheel: logical pixels, positive = content moves down/right
  float pinch_delta = 0;  // Pinch: scale change, 0 = none
};

// A key press; `key` uses the keystroke names of keystroke.h ("a", "left", "escape", ...).
// `text` is what the key types (empty for keys that type nothing).
struct KeyDownEvent {
  std::string key;
  Modifiers modifiers;
  std::string text;
  bool is_repeat = false;
};

}  // namespace kit
