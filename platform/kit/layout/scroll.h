// Scroll containers: elements whose vertical overflow scrolls (Element::overflow_y_scroll()).
//
// Layout measures a container's content (ElementLayout::scroll_max_y); the window then applies
// the scroll positions it keeps with ScrollStates::apply, which moves each container's
// descendants up by its offset, so bounds, painting and hit-testing all see the scrolled content.
// A wheel turn scrolls the innermost container under the pointer that can still move that way.
//
// Owned by the window; main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/kit/elements/element.h"

namespace kit {

// The part of a scroll container its content shows through: its bounds less its borders.
[[nodiscard]] Rect scroll_viewport(const Element& e);

class ScrollStates {
 public:
  // Applies the kept offsets to a freshly laid-out tree. Each offset is clamped to what the
  // container's content allows now and kept clamped; containers no longer in the tree are
  // forgotten (one that comes back starts at the top).
  void apply(Element& root);

  // Moves the content of the container with id path `global_id` by `dy` (positive moves it down,
  // towards its start), within 0..`max`. False when it cannot move that way.
  bool scroll_by(std::uint64_t global_id, float max, float dy);

  [[nodiscard]] float offset(std::uint64_t global_id) const;

 private:
  std::unordered_map<std::uint64_t, float> offsets_;
};

}  // namespace kit
