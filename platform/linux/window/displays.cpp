/*
 * Converts between root-window pixels, where y grows downwards, and logical units, where y grows
 * upwards from the bottom of the primary display. layout_displays first gives each monitor a scale
 * and a logical origin, joining neighbours edge to edge so that mixed scales leave no gaps between
 * them. The origins still count downwards; the flip through primary_height happens in the
 * conversions. These pick one display, by nearest centre, and use its scale for the whole
 * rectangle.
 */
#include "platform/linux/window/displays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvix_linux::window {

// Turns the downward origin into a bottom edge. A 1280 × 1024 head to the right of a 1080 high
// primary, tops aligned, gets y = 1080 - 0 - 1024 = 56.
Rect DisplayLayout::frame_of(const DisplayInfo& d) const {
  const double w = (d.monitor.right - d.monitor.left) / d.scale;
  const double h = (d.monitor.bottom - d.monitor.top) / d.scale;
  return {d.origin_x, primary_height - d.origin_y - h, w, h};
}

Rect DisplayLayout::work_area_of(const DisplayInfo& d) const {
  const double w = (d.work.right - d.work.left) / d.scale;
  const double h = (d.work.bottom - d.work.top) / d.scale;
  // Offsets inside the monitor use its own scale, and only then is the origin added, because the
  // origin may come from neighbours with other scales.
  const double x = d.origin_x + (d.work.left - d.monitor.left) / d.scale;
  const double y = primary_height - (d.origin_y + (d.work.top - d.monitor.top) / d.scale) - h;
  return {x, y, w, h};
}

std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // halves away from zero
  // Clamped before the cast, since casting a double outside the range of int32 is undefined
  // behaviour.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(r);
}

namespace {

// Strict comparisons: monitors that only touch at a corner do not overlap and are not treated as
// neighbours.
bool overlap_vertically(const PixelRect& a, const PixelRect& b) {
  return a.top < b.bottom && a.bottom > b.top;
}
bool overlap_horizontally(const PixelRect& a, const PixelRect& b) {
  return a.left < b.right && a.right > b.left;
}

// Places `j` next to the placed display `k` when they share an edge; false when they do not.
bool place_beside(DisplayInfo& j, const DisplayInfo& k) {
  const PixelRect& a = j.monitor;
  const PixelRect& b = k.monitor;
  // Across the edge the step uses the neighbour's scale going right or down, the display's own
  // going left or up; positions along the edge use the neighbour's scale.
  if ((a.left == b.right && overlap_vertically(a, b)) ||
      (a.top == b.bottom && overlap_horizontally(a, b))) {
    // With `k` 1920 pixels wide at scale 2 and `j` starting at its right edge, `j` gets origin 0 +
    // 1920 / 2 = 960, exactly where the logical frame of `k` ends.
    j.origin_x = k.origin_x + (a.left - b.left) / k.scale;
    j.origin_y = k.origin_y + (a.top - b.top) / k.scale;
    return true;
  }
  if (a.right == b.left && overlap_vertically(a, b)) {
    // Here the width of `j` itself lies between the two origins: 2560 pixels at scale 2 put it
    // 1280 units to the left of `k`.
    j.origin_x = k.origin_x - (a.right - a.left) / j.scale;
    j.origin_y = k.origin_y + (a.top - b.top) / k.scale;
    return true;
  }
  if (a.bottom == b.top && overlap_horizontally(a, b)) {
    j.origin_x = k.origin_x + (a.left - b.left) / k.scale;
    j.origin_y = k.origin_y - (a.bottom - a.top) / j.scale;
    return true;
  }
  return false;
}

}  // namespace

DisplayLayout layout_displays(std::span<const NativeMonitor> monitors) {
  DisplayLayout layout;
  for (const auto& m : monitors) {
    DisplayInfo d;
    d.monitor = m.monitor;
    d.work = m.work;
    // 96 dpi is scale 1, so 144 gives 1.5. An unknown dpi of 0 counts as scale 1, which also keeps
    // the later divisions away from zero.
    d.scale = m.dpi == 0 ? 1.0 : m.dpi / 96.0;
    layout.displays.push_back(d);
  }
  auto& ds = layout.displays;
  if (ds.empty()) return layout;

  // The monitor at pixel (0, 0) is the primary; without one, the first in the list takes its
  // place.
  std::size_t primary = 0;
  for (std::size_t i = 0; i < ds.size(); ++i) {
    if (ds[i].monitor.left == 0 && ds[i].monitor.top == 0) {
      primary = i;
      break;
    }
  }
  std::vector<bool> placed(ds.size(), false);
  placed[primary] = true;
  layout.primary_height =
      (ds[primary].monitor.bottom - ds[primary].monitor.top) / ds[primary].scale;

  // A display can be placed only beside one that already is, so the passes repeat until one adds
  // nothing. In a row A, B, C with A primary, C waits for B whatever the list order.
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t j = 0; j < ds.size(); ++j) {
      if (placed[j]) continue;
      for (std::size_t k = 0; k < ds.size(); ++k) {
        if (!placed[k] || k == j) continue;
        if (place_beside(ds[j], ds[k])) {
          placed[j] = true;
          progress = true;
          break;
        }
      }
    }
  }
  // Displays that share no edge with the placed group fall back to their pixel position at the
  // primary's scale.
  const double primary_scale = ds[primary].scale;
  for (std::size_t j = 0; j < ds.size(); ++j) {
    if (placed[j]) continue;
    ds[j].origin_x = ds[j].monitor.left / primary_scale;
    ds[j].origin_y = ds[j].monitor.top / primary_scale;
  }
  return layout;
}

const DisplayInfo* nearest_display(const std::vector<DisplayInfo>& displays, const PixelRect& r) {
  if (displays.empty()) return nullptr;
  if (displays.size() == 1) return &displays.front();
  // Integer halves truncate toward zero, in 64 bits so that extreme rectangles cannot overflow.
  const std::int64_t cx = (std::int64_t{r.left} + r.right) / 2;
  const std::int64_t cy = (std::int64_t{r.top} + r.bottom) / 2;
  const DisplayInfo* best = nullptr;
  double best_distance = 0;
  for (const auto& d : displays) {
    // Right and bottom edges are exclusive: a centre at right - 1 gives 0, one at right gives 1.
    // On equal distance the earlier display wins.
    const std::int64_t dx =
        std::max<std::int64_t>({d.monitor.left - cx, cx + 1 - d.monitor.right, 0});
    const std::int64_t dy =
        std::max<std::int64_t>({d.monitor.top - cy, cy + 1 - d.monitor.bottom, 0});
    const double distance = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    if (!best || distance < best_distance) {
      best = &d;
      best_distance = distance;
    }
  }
  return best;
}

namespace {

// Distance from `v` to the closed span, 0 inside it and on both ends.
double axis_distance(double v, double start, double length) {
  if (v < start) return start - v;
  if (v > start + length) return v - (start + length);
  return 0;
}

}  // namespace

PixelRect logical_to_physical_rect(const DisplayLayout& layout, const Rect& r) {
  const auto& ds = layout.displays;
  if (ds.empty()) return {};
  const DisplayInfo* display = &ds.front();
  if (ds.size() > 1) {
    const double cx = r.x + r.w * 0.5;
    const double cy = r.y + r.h * 0.5;
    double best = 0;
    display = nullptr;
    for (const auto& d : ds) {
      const Rect f = layout.frame_of(d);
      const double distance = std::hypot(axis_distance(cx, f.x, f.w), axis_distance(cy, f.y, f.h));
      // A NaN distance never wins; the first display stands in when nothing compares.
      if (!display || distance < best) {
        display = &d;
        best = distance;
      }
    }
  }
  const double s = display->scale;
  // The top edge measured downwards again: for y = 400 and h = 360 on a 1080 high primary it is
  // 320.
  const double down_top = layout.primary_height - r.y - r.h;
  PixelRect p;
  p.left = display->monitor.left + to_i32((r.x - display->origin_x) * s);
  p.top = display->monitor.top + to_i32((down_top - display->origin_y) * s);
  // The size is rounded by itself and added to the rounded corner, so a window keeps its pixel
  // size wherever it stands. Rounding the right edge instead could make it vary by a pixel with x.
  p.right = p.left + to_i32(r.w * s);
  p.bottom = p.top + to_i32(r.h * s);
  return p;
}

Rect pixels_to_logical_rect(const DisplayLayout& layout, const PixelRect& client, bool exact) {
  const DisplayInfo* d = nearest_display(layout.displays, client);
  if (!d) return {};
  const double s = d->scale;
  const double cw = client.right - client.left;
  const double ch = client.bottom - client.top;
  const Rect raw{d->origin_x + (client.left - d->monitor.left) / s,
                 layout.primary_height - (d->origin_y + (client.top - d->monitor.top) / s) - ch / s,
                 cw / s, ch / s};
  if (!exact) return raw;
  const auto candidates = [](double v) {
    return std::array<double, 3>{std::round(v), std::floor(v), std::ceil(v)};
  };
  // Looks for whole units that convert back to the same pixels, nearest values first. At scale
  // 1.5, 101 pixels are 67.33 units, and 67 gives 100.5, which rounds to 101. For 100 pixels
  // neither 66 (99) nor 67 (101) fits, so the fractional rectangle is returned.
  for (double w : candidates(raw.w)) {
    for (double h : candidates(raw.h)) {
      for (double x : candidates(raw.x)) {
        for (double y : candidates(raw.y)) {
          const Rect r{x, y, w, h};
          if (logical_to_physical_rect(layout, r) == client) return r;
        }
      }
    }
  }
  return raw;
}

std::pair<double, double> pixel_to_logical_point(const DisplayLayout& layout, PixelPoint p) {
  // The point is passed as an empty rectangle, whose centre is the point itself.
  const DisplayInfo* d = nearest_display(layout.displays, {p.x, p.y, p.x, p.y});
  if (!d) return {0, 0};
  return {d->origin_x + (p.x - d->monitor.left) / d->scale,
          layout.primary_height - d->origin_y - (p.y - d->monitor.top) / d->scale};
}

std::optional<DisplayArea> display_area_at(const DisplayLayout& layout, double x, double y) {
  for (const auto& d : layout.displays) {
    const Rect f = layout.frame_of(d);
    // All edges are inclusive, so a point on a shared edge belongs to the display listed first.
    if (f.x <= x && x <= f.x + f.w && f.y <= y && y <= f.y + f.h) {
      return DisplayArea{layout.work_area_of(d), f};
    }
  }
  return std::nullopt;
}

// Each inset is positive where the outer rectangle extends beyond the client area.
FrameInsets insets_between(const PixelRect& outer, const PixelRect& client) {
  return {client.left - outer.left, client.top - outer.top, outer.right - client.right,
          outer.bottom - client.bottom};
}

}  // namespace orvix_linux::window
