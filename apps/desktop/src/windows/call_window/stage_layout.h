// The call window's stage as numbers: which of the four modes it is in, how tall its tiles are,
// the video quality each shown participant is received at, the grid's shape and how many others
// the featured mode's strip can hold. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvix_desktop::call_window {

enum class StageMode : std::uint8_t {
  Waiting,   // nobody else, nothing shared
  Grid,      // one to three others
  Featured,  // four or more others: one large, the rest in a strip
  Screen,    // a shared screen, remote or the user's own
};

inline constexpr float kPromptBarHeight = 48;
inline constexpr float kControlBarHeight = 72;
inline constexpr float kSidePanelWidth = 300;
inline constexpr float kStripHeight = 118;
inline constexpr float kStripCellWidth = 190;
inline constexpr float kStripGap = 8;
inline constexpr float kWaitingAvatar = 132;
inline constexpr float kSideCellHeight = 104.16f;
inline constexpr float kSideScreenHeight = 100.8f;

// `others` counts the participants besides the user.
[[nodiscard]] StageMode stage_mode(bool own_screen_shown, std::size_t remote_screens,
                                   std::size_t others);

// The height left to the stage in a window `window_height` high (never negative).
[[nodiscard]] float available_height(float window_height);

// The tile height that the quality hints of `mode` use; `shown` counts the user too.
[[nodiscard]] float tile_height(StageMode mode, std::size_t shown, float window_height);

// 2 (high) from 540 physical pixels, 1 (medium) from 270, else 0 (low).
[[nodiscard]] std::uint8_t quality_level(float height, double scale);

// The grid of `shown` cells: one cell alone, else two columns and as many rows as needed.
struct GridShape {
  std::size_t columns;
  std::size_t rows;
};
[[nodiscard]] GridShape grid_shape(std::size_t shown);

// How many cells the featured mode's strip holds in a window `window_width` wide; at least 1.
[[nodiscard]] std::size_t strip_capacity(float window_width, bool panel_open);

// Of `others` participants for the strip: how many get a cell of their own, and how many the
// closing "+N" tile counts (0: no such tile).
struct StripPlan {
  std::size_t shown;
  std::size_t more;
};
[[nodiscard]] StripPlan strip_plan(std::size_t others, std::size_t capacity);

// The index of the featured member among the others: the first who speaks, else the first.
// Nothing when there are no others.
[[nodiscard]] std::optional<std::size_t> featured_index(const std::vector<bool>& speaking);

}  // namespace orvix_desktop::call_window
