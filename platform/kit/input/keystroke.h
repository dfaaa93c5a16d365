// Keystrokes in the kit's notation: modifiers joined to a key name by "-" ("ctrl-,",
// "shift-left", "escape"). On Linux "cmd" means ctrl, as the program's Windows key texts do;
// "super"/"win" name the Super key.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/kit/foundation/error.h"
#include "platform/kit/input/input_events.h"

namespace kit {

struct Keystroke {
  Modifiers modifiers;
  std::string key;  // lower-case key name: "a", ",", "left", "escape", "f5", ...
  friend bool operator==(const Keystroke&, const Keystroke&) = default;

  [[nodiscard]] static std::expected<Keystroke, Error> parse(std::string_view text);
  [[nodiscard]] static Keystroke from_event(const KeyDownEvent& event) {
    return {event.modifiers, event.key};
  }
  [[nodiscard]] std::string to_string() const;
};

}  // namespace kit
