/*
 * Works out the stage's numbers from plain arguments, without reading the Call or any stored
 * state. The mode chosen first decides which of the other results matter: a grid shape, or a
 * strip's capacity and then its plan.
 */
#include "apps/desktop/src/windows/call_window/stage_layout.h"

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/state/call/video_quality.h"

namespace orvix_desktop::call_window {
namespace {

// These three equal `kWaitingAvatar`, `kStripHeight` and `kSideScreenHeight` in the header but
// aren't tied to them, so a change to one needs the same change to the other.
constexpr float kWaitingTileHeight = 132;
constexpr float kStripTileHeight = 118;
constexpr float kScreenTileHeight = 100.8f;
constexpr std::size_t kMaxGridOthers = 3;

}  // namespace

StageMode stage_mode(bool own_screen_shown, std::size_t remote_screens, std::size_t others) {
  // A share wins over the head count, so a user who shares alone gets Screen, not Waiting.
  if (own_screen_shown || remote_screens > 0) return StageMode::Screen;
  if (others == 0) return StageMode::Waiting;
  return others <= kMaxGridOthers ? StageMode::Grid : StageMode::Featured;
}

float available_height(float window_height) {
  return std::max(0.f, window_height - kPromptBarHeight - kControlBarHeight);
}

float tile_height(StageMode mode, std::size_t shown, float window_height) {
  switch (mode) {
    case StageMode::Waiting:
      return kWaitingTileHeight;
    case StageMode::Grid: {
      const float a = available_height(window_height);
      // From three people on the grid has two rows. A window 720 high leaves 600: one or two
      // people get 600 each, three or four get 300.
      return shown < 3 ? a : a / 2;
    }
    case StageMode::Featured:
      return kStripTileHeight;
    case StageMode::Screen:
      return kScreenTileHeight;
  }
  return kScreenTileHeight;
}

std::uint8_t quality_level(float height, double scale) {
  return call::quality_for_size(static_cast<double>(height) * scale);
}

GridShape grid_shape(std::size_t shown) {
  // Halves are rounded up: 3 cells need 2 rows. Zero cells still give one by one, so callers can
  // divide by the result.
  if (shown < 2) return {1, 1};
  return {2, (shown + 1) / 2};
}

std::size_t strip_capacity(float window_width, bool panel_open) {
  const float panel = panel_open ? kSidePanelWidth : 0;
  const float fits =
      std::floor((window_width - 32 - panel + kStripGap) / (kStripCellWidth + kStripGap));
  // The check comes before the cast, because a negative float can't be converted to an unsigned
  // type.
  return fits < 1 ? 1 : static_cast<std::size_t>(fits);
}

StripPlan strip_plan(std::size_t others, std::size_t capacity) {
  capacity = std::max<std::size_t>(capacity, 1);
  if (others <= capacity) return {others, 0};
  // The "+N" tile uses up one cell. With 5 others and room for 4, 3 are shown and 2 counted; with
  // room for 1, none is shown and all 5 are counted.
  return {capacity - 1, others - (capacity - 1)};
}

std::optional<std::size_t> featured_index(const std::vector<bool>& speaking) {
  if (speaking.empty()) return std::nullopt;
  const auto it = std::find(speaking.begin(), speaking.end(), true);
  return it == speaking.end() ? 0 : static_cast<std::size_t>(it - speaking.begin());
}

}  // namespace orvix_desktop::call_window
