// Translation of Qt key events into the kit's key names.
#pragma once

#include <optional>

#include "platform/kit/input/input_events.h"

class QKeyEvent;

namespace kit {

// The key press as the kit names it; nothing for lone modifier keys.
[[nodiscard]] std::optional<KeyDownEvent> key_down_from_qt(const QKeyEvent& event);

}  // namespace kit
