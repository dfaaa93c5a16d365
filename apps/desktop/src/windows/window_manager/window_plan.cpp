/*
 * Holds the rules that turn a call's state into a set of windows and each window's first geometry.
 * wanted_windows picks the kinds and sorts the screens into floating and fullscreen; the option
 * functions then compute size and origin from the work area, with fixed values when there is none.
 * The results depend on the arguments and constants alone.
 */
#include "apps/desktop/src/windows/window_manager/window_plan.h"

#include <fmt/format.h>

#include <algorithm>

namespace orvix_desktop::window_manager {

WantedWindows wanted_windows(const CallShape& call) {
  WantedWindows wanted;
  // Leaves all_keys empty too, so to the window manager every screen counts as gone.
  if (call.ended || call.away) return wanted;
  // The call window replaces the capsule, the transcript and the floating screens, but fullscreen
  // shares are still added below.
  if (call.use_call_window) {
    wanted.call_window = true;
  } else {
    wanted.capsule = true;
    wanted.transcript = call.show_transcript;
    for (const auto& key : call.screens) {
      if (!call.fullscreen.contains(key)) wanted.floating.push_back(key);
    }
  }
  // Goes through the screens and not the fullscreen set, which keeps the call's order and ignores
  // requests for screens that are not shared.
  for (const auto& key : call.screens) {
    if (call.fullscreen.contains(key)) wanted.fullscreen.push_back(key);
  }
  wanted.all_keys = call.screens;
  return wanted;
}

namespace {

// A borderless pop-up above the other windows, placed exactly by the program, never focused.
kit::WindowOptions popup(kit::Point origin, kit::Size size) {
  return {.size = size,
          .origin = origin,
          .frameless = true,
          .stay_on_top = true,
          .translucent = true,
          .tool = true,
          .focusable = false,
          .bypass_window_manager = true};
}

}  // namespace

// The 80 is the capsule's height of 52 plus the gap of 28. On a 1920 x 1040 work area at the
// origin this gives (840, 960), with the bottom edge at 1012.
kit::WindowOptions capsule_options(std::optional<kit::Rect> work) {
  // Centred on the work area, its bottom edge 28 above the work area's.
  const kit::Point origin =
      work ? kit::Point{work->left() + (work->size.width - kCapsuleSize.width) / 2,
                        work->top() + work->size.height - 80}
           : kit::Point{600, 820};
  return popup(origin, kCapsuleSize);
}

kit::Point cascade_base(std::optional<kit::Rect> work) {
  return work ? kit::Point{work->left() + 48, work->top() + 48} : kit::Point{48, 48};
}

kit::WindowOptions screen_window_options(kit::Point base, std::size_t n, float width, bool hidden) {
  // Each step moves right and down by 32: n = 2 adds 64 to both coordinates. A width of 640 gives
  // a height of 360.
  const float step = kCascadeStep * static_cast<float>(n);
  kit::WindowOptions options = popup({base.x + step, base.y + step}, {width, width * 9 / 16});
  options.show = !hidden;
  return options;
}

kit::WindowOptions fullscreen_options(const std::optional<kit::Display>& display,
                                      const std::string& sharer) {
  kit::WindowOptions options{.title = fmt::format("{} \u00b7 screen", sharer), .fullscreen = true};
  if (display) {
    // The work area also gives the window a size and origin on the chosen display, beside the
    // fullscreen flag.
    const kit::Rect work = display->work();
    options.size = work.size;
    options.origin = work.origin;
    options.display = display->id;
  } else {
    options.size = {1280, 800};
    options.origin = kit::Point{0, 0};
  }
  return options;
}

kit::WindowOptions call_window_options(std::optional<kit::Rect> work,
                                       const std::string& call_name) {
  kit::WindowOptions options{.title = fmt::format("{} \u2014 Orvix", call_name),
                             .min_size = kit::Size{560, 400}};
  if (work) {
    // Shrinks to fit a small work area, then centres. At 1920 x 1040 the window is 1040 x 680 at
    // (440, 180); at 800 x 600 it fills the area.
    const float w = std::min(1040.f, work->size.width);
    const float h = std::min(680.f, work->size.height);
    options.size = {w, h};
    options.origin = kit::Point{work->left() + (work->size.width - w) / 2,
                                work->top() + (work->size.height - h) / 2};
  } else {
    options.size = {1040, 680};
    options.origin = kit::Point{0, 0};
  }
  return options;
}

// The 468 is the height of 440 plus 28, and the 356 is the width of 340 plus a margin of 16. On a
// work area 1920 wide at the origin, x is 1150, which is 70 right of the centred capsule; at 1000
// wide the right margin wins and x is 644.
kit::WindowOptions transcript_options(std::optional<kit::Rect> work) {
  // Beside the widget, its bottom edge 28 above the work area's.
  const kit::Point origin = work ? kit::Point{std::min(work->left() + work->size.width - 356,
                                                       work->left() + work->size.width / 2 + 190),
                                              work->top() + work->size.height - 468}
                                 : kit::Point{910, 432};
  return popup(origin, kTranscriptSize);
}

}  // namespace orvix_desktop::window_manager
