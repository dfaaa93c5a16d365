// The screen edge the floating widget docks to (widget/drag_rules.h says when it docks).
#pragma once

#include <cstdint>

namespace orvix_desktop::shell {

enum class Edge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

}  // namespace orvix_desktop::shell
