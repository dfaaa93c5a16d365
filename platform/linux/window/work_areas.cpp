/*
 * Computes the part of a monitor that panels leave free, in root window pixels, from either
 * reserved edge bands or ready-made rectangles. Raw property values are bounded before they enter
 * the rectangle arithmetic, so the sums stay well within 32 bits. Both routes test overlap with
 * the given monitor, so a panel on another monitor takes nothing from this one.
 */
#include "platform/linux/window/work_areas.h"

#include <algorithm>

namespace orvix_linux::window {
namespace {

// Coordinates of the X protocol are 16 bits; anything larger is a damaged value.
constexpr std::int64_t kMaxCoordinate = 32767;

// The comparison is made in 64 bits before narrowing: 4000000000 becomes 32767, where a plain cast
// would turn it negative.
std::int32_t bounded(std::uint32_t v) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, kMaxCoordinate));
}

// Whether the half-open ranges [a0, a1) and [b0, b1) share any part.
bool overlaps(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  // Ranges that merely touch don't overlap: [0, 30) and [30, 60) share nothing.
  return a0 < b1 && b0 < a1;
}

// Whether the root's rectangle `band` shares any part with `head`.
bool meets(const PixelRect& band, const PixelRect& head) {
  return overlaps(band.left, band.right, head.left, head.right) &&
         overlaps(band.top, band.bottom, head.top, head.bottom);
}

// Each side is floored at zero first, since two negative sides would otherwise multiply into a
// positive area.
std::int64_t area(const PixelRect& r) {
  return std::max<std::int64_t>(0, r.width()) * std::max<std::int64_t>(0, r.height());
}

// Rectangles that don't meet give an inverted result, which area counts as zero.
PixelRect cut(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

std::optional<Strut> strut_from_values(std::span<const std::uint32_t> values,
                                       std::int32_t root_width, std::int32_t root_height) {
  Strut s;
  if (values.size() == 12) {
    s = {values[0], values[1], values[2], values[3], values[4],  values[5],
         values[6], values[7], values[8], values[9], values[10], values[11]};
    return s;
  }
  if (values.size() != 4) return std::nullopt;
  // The ends are inclusive, so a root 1920 wide ends at 1919. The floor at zero keeps an empty
  // root from wrapping to a huge unsigned value.
  const auto last_x = static_cast<std::uint32_t>(std::max(root_width - 1, 0));
  const auto last_y = static_cast<std::uint32_t>(std::max(root_height - 1, 0));
  s.left = values[0];
  s.right = values[1];
  s.top = values[2];
  s.bottom = values[3];
  s.left_end_y = s.right_end_y = last_y;
  s.top_end_x = s.bottom_end_x = last_x;
  return s;
}

PixelRect work_area_from_struts(const PixelRect& head, std::int32_t root_width,
                                std::int32_t root_height, std::span<const Strut> struts) {
  PixelRect work = head;
  for (const Strut& s : struts) {
    // Each reserved band as a rectangle of the root; its ends are inclusive in the property.
    if (s.left > 0 &&
        meets({0, bounded(s.left_start_y), bounded(s.left), bounded(s.left_end_y) + 1}, head)) {
      work.left = std::max(work.left, bounded(s.left));
    }
    if (s.right > 0) {
      // Right and bottom struts are measured back from the root's far edge: 40 reserved at the
      // bottom of a 1080-high root starts the band at 1040.
      const std::int32_t x0 = root_width - bounded(s.right);
      if (meets({x0, bounded(s.right_start_y), root_width, bounded(s.right_end_y) + 1}, head)) {
        // Of several panels on one edge the deepest counts; their depths are not added up.
        work.right = std::min(work.right, x0);
      }
    }
    if (s.top > 0 &&
        meets({bounded(s.top_start_x), 0, bounded(s.top_end_x) + 1, bounded(s.top)}, head)) {
      work.top = std::max(work.top, bounded(s.top));
    }
    if (s.bottom > 0) {
      const std::int32_t y0 = root_height - bounded(s.bottom);
      if (meets({bounded(s.bottom_start_x), y0, bounded(s.bottom_end_x) + 1, root_height}, head)) {
        work.bottom = std::min(work.bottom, y0);
      }
    }
  }
  if (work.width() <= 0 || work.height() <= 0) return head;
  return work;
}

std::optional<PixelRect> work_area_from_list(const PixelRect& head,
                                             std::span<const std::uint32_t> areas) {
  std::optional<PixelRect> best;
  std::int64_t best_area = 0;
  // An incomplete quadruple at the end is ignored.
  for (std::size_t i = 0; i + 4 <= areas.size(); i += 4) {
    const std::int32_t x = bounded(areas[i]);
    const std::int32_t y = bounded(areas[i + 1]);
    const PixelRect r{x, y, x + bounded(areas[i + 2]), y + bounded(areas[i + 3])};
    const PixelRect inside = cut(r, head);
    // The strict comparison leaves out rectangles that miss the monitor and keeps the earlier one
    // on a tie.
    if (area(inside) > best_area) {
      best_area = area(inside);
      best = inside;
    }
  }
  return best;
}

}  // namespace orvix_linux::window
