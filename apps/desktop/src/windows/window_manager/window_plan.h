// What the call's windows should be, and where each one first appears: pure rules over the
// call's state and the primary display's work area, tested without a window system.
//
// Positions are the kit's desktop coordinates (logical pixels, origin top left); remembered
// screen-window places are the window layer's (logical, y upward).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call_records.h"
#include "platform/kit/window_system/display.h"
#include "platform/kit/foundation/geometry.h"
#include "platform/kit/window_system/window_system.h"

namespace orvix_desktop::window_manager {

// The parts of the call that decide its windows.
struct CallShape {
  bool ended = false;
  bool away = false;
  bool use_call_window = false;
  bool show_transcript = false;
  std::vector<call::ScreenKey> screens;  // in the call's order
  std::set<call::ScreenKey> fullscreen;  // screens the user put into fullscreen
};

struct WantedWindows {
  bool capsule = false;
  bool call_window = false;
  bool transcript = false;
  std::vector<call::ScreenKey> floating;    // screens in floating windows, in the call's order
  std::vector<call::ScreenKey> fullscreen;  // screens shown fullscreen, in the call's order
  std::vector<call::ScreenKey> all_keys;    // every screen of a call still shown
  friend bool operator==(const WantedWindows&, const WantedWindows&) = default;
};

[[nodiscard]] WantedWindows wanted_windows(const CallShape& call);

inline constexpr kit::Size kCapsuleSize{240, 52};
inline constexpr float kScreenWindowWidth = 640;
inline constexpr float kCascadeStep = 32;
inline constexpr kit::Size kTranscriptSize{340, 440};

// `work` is the primary display's work area; none without a display.
[[nodiscard]] kit::WindowOptions capsule_options(std::optional<kit::Rect> work);
[[nodiscard]] kit::Point cascade_base(std::optional<kit::Rect> work);
// The `n`th screen window from the cascade base (hidden while it waits to be placed).
[[nodiscard]] kit::WindowOptions screen_window_options(kit::Point base, std::size_t n, float width,
                                                       bool hidden);
// On `display`'s work area, or 1280 x 800 at the origin without a display.
[[nodiscard]] kit::WindowOptions fullscreen_options(const std::optional<kit::Display>& display,
                                                    const std::string& sharer);
[[nodiscard]] kit::WindowOptions call_window_options(std::optional<kit::Rect> work,
                                                     const std::string& call_name);
[[nodiscard]] kit::WindowOptions transcript_options(std::optional<kit::Rect> work);

}  // namespace orvix_desktop::window_manager
