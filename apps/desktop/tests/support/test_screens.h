// The screens the window tests run on, set alike on the kit's fake window system (which the
// views see) and on the window layer's fake native windows (which place them).
//
//   set_screens(system, *native, {main_display()});
//   win::install_window_layer(app, native);
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/kit/window_system/display.h"
#include "platform/kit/foundation/geometry.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/linux/window/testing/fake_native_windows.h"

namespace desktop_test {

// A 1920×1080 primary screen whose bottom 40 pixels a panel holds.
inline kit::Display main_display() {
  return kit::Display{.id = 1,
                      .name = "main",
                      .bounds = kit::rect(0, 0, 1920, 1080),
                      .scale = 1,
                      .primary = true,
                      .work_area = kit::rect(0, 0, 1920, 1040)};
}

// Lists `displays` on `system` and gives `native` a monitor for each, in device pixels at
// 96 dpi times the display's scale, with the same work area.
inline void set_screens(kit::testing::FakeWindowSystem& system,
                        orvix_linux::window::testing::FakeNativeWindows& native,
                        const std::vector<kit::Display>& displays) {
  system.set_displays(displays);
  for (const kit::Display& display : displays) {
    const auto pixels = [&](const kit::Rect& r) {
      const auto at = [&](float v) {
        return static_cast<std::int32_t>(std::lround(v * display.scale));
      };
      return orvix_linux::window::PixelRect{at(r.origin.x), at(r.origin.y),
                                            at(r.origin.x + r.size.width),
                                            at(r.origin.y + r.size.height)};
    };
    native.add_monitor(pixels(display.bounds),
                       static_cast<unsigned>(std::lround(96 * display.scale)),
                       pixels(display.work()));
  }
}

}  // namespace desktop_test
