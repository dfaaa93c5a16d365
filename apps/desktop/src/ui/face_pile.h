// A row of overlapping round faces standing for the people of a call or a room.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// The avatars of the first `most` names at `size`, each overlapping the one before it and set in
// a ring of `ring` two pixels wide, and, when names remain, a circle counting them ("+2").
[[nodiscard]] kit::Element face_pile(std::span<const std::string> names, float size,
                                     std::size_t most, kit::Color ring);

}  // namespace orvix_desktop::ui
