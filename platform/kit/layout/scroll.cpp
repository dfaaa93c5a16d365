/*
 * Kept scroll offsets are turned into moved bounds here. ScrollStates::apply walks the tree once
 * from the root, building id paths as it goes, and swaps the old map for one holding just the
 * offsets still in use. scroll_by edits that map alone, so its move shows once apply runs on a new
 * layout.
 */
#include "platform/kit/layout/scroll.h"

#include <algorithm>

namespace kit {
namespace {

// The shift is relative, so nested containers add up, and running it twice on one layout would
// move the content twice.
void shift_descendants(Element& e, float dy) {
  for (auto& c : e.child_elements()) {
    c.layout.bounds.origin.y -= dy;
    c.layout.content.origin.y -= dy;
    if (c.layout.children_placed) shift_descendants(c, dy);
  }
}

void apply_below(Element& e, std::uint64_t parent_gid,
                 const std::unordered_map<std::uint64_t, float>& kept,
                 std::unordered_map<std::uint64_t, float>& seen) {
  const std::uint64_t gid =
      e.element_id() ? child_global_id(parent_gid, *e.element_id()) : parent_gid;
  if (e.style().overflow_y == Overflow::Scroll && e.element_id()) {
    const auto it = kept.find(gid);
    // An offset of 300 kept against a scroll_max_y of 120 becomes 120, and 120 is what stays kept.
    const float offset =
        std::clamp(it == kept.end() ? 0.f : it->second, 0.f, e.layout.scroll_max_y);
    e.layout.scroll_y = offset;
    if (offset > 0) {
      seen[gid] = offset;
      shift_descendants(e, offset);
    }
  } else {
    e.layout.scroll_y = 0;
  }
  if (!e.layout.children_placed) return;  // nothing in it scrolls: it holds no ids
  for (auto& c : e.child_elements()) apply_below(c, gid, kept, seen);
}

}  // namespace

Rect scroll_viewport(const Element& e) {
  const Rect& b = e.bounds();
  const auto& bw = e.style().border_widths;
  return rect(b.origin.x + bw.left, b.origin.y + bw.top,
              std::max(0.f, b.size.width - bw.left - bw.right),
              std::max(0.f, b.size.height - bw.top - bw.bottom));
}

void ScrollStates::apply(Element& root) {
  std::unordered_map<std::uint64_t, float> seen;
  apply_below(root, 0, offsets_, seen);
  offsets_ = std::move(seen);
}

bool ScrollStates::scroll_by(std::uint64_t global_id, float max, float dy) {
  const float from = offset(global_id);
  // From 50, a dy of 80 gives -30, clamped to 0, and the entry is erased: absent means 0.
  const float to = std::clamp(from - dy, 0.f, std::max(0.f, max));
  if (to == from) return false;
  if (to > 0) {
    offsets_[global_id] = to;
  } else {
    offsets_.erase(global_id);
  }
  return true;
}

float ScrollStates::offset(std::uint64_t global_id) const {
  const auto it = offsets_.find(global_id);
  return it == offsets_.end() ? 0.f : it->second;
}

}  // namespace kit
