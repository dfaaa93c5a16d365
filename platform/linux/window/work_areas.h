// Each monitor's work area (the monitor less the panels and docks on it), from what the window
// manager and the panels publish on the X server: `_GTK_WORKAREAS_D<n>` (one rectangle per
// monitor) where the window manager writes it, else the struts the panels reserve
// (`_NET_WM_STRUT_PARTIAL`, or the older `_NET_WM_STRUT`). `_NET_WORKAREA` is one rectangle for
// all monitors together and cannot tell which monitor a panel is on.
//
// Usage:
//   PixelRect work = work_area_from_struts(head, root_width, root_height, struts);
//   if (auto w = work_area_from_list(head, gtk_areas)) work = *w;
//
// Pure code; any thread. Every value may come from another client: none is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/linux/window/geometry.h"

namespace orvix_linux::window {

// The twelve CARDINALs of `_NET_WM_STRUT_PARTIAL`, in their order; `_NET_WM_STRUT` gives the
// first four, each strut then spanning its whole edge.
struct Strut {
  std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
  std::uint32_t left_start_y = 0, left_end_y = 0, right_start_y = 0, right_end_y = 0;
  std::uint32_t top_start_x = 0, top_end_x = 0, bottom_start_x = 0, bottom_end_x = 0;
};

// A strut from the property's values: 12 (partial) or 4 (whole edges, on a root of the given
// size); none for any other count.
[[nodiscard]] std::optional<Strut> strut_from_values(std::span<const std::uint32_t> values,
                                                     std::int32_t root_width,
                                                     std::int32_t root_height);

// `head` less every strut that reaches into it, each from the edge of the root window it is
// reserved at. A head that would be left with no area keeps its whole rectangle.
[[nodiscard]] PixelRect work_area_from_struts(const PixelRect& head, std::int32_t root_width,
                                              std::int32_t root_height,
                                              std::span<const Strut> struts);

// Of `areas` (x, y, width, height quadruples as `_GTK_WORKAREAS_D<n>` holds them), the one that
// covers most of `head`, cut to it; none when none covers any of it.
[[nodiscard]] std::optional<PixelRect> work_area_from_list(const PixelRect& head,
                                                           std::span<const std::uint32_t> areas);

}  // namespace orvix_linux::window
