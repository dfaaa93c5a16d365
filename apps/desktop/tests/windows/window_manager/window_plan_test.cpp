/*
 * Checks the planning behind the desktop's windows by comparing plain values. One table feeds the
 * state of a call through wanted_windows and compares the whole set of windows it asks for. A
 * second table and a list of single checks cover the options those windows open with: place and
 * size from a work area, or fallbacks when there is no display, then title, focus and frame.
 */
#include "apps/desktop/src/windows/window_manager/window_plan.h"

#include <gtest/gtest.h>

namespace orvix_desktop::window_manager {
namespace {

const call::ScreenKey kA{"ann:1", "TR_a"};
const call::ScreenKey kB{"bob:1", "TR_b"};
const call::ScreenKey kC{"cy:1", "TR_c"};

TEST(WantedWindows, FollowTheCallsStateAndOrder) {
  struct Case {
    const char* name;
    CallShape call;
    // Compared as a whole, so a field that a case leaves out is checked too: it must keep its
    // default.
    WantedWindows wanted;
  };
  // Screens keep the call's order: with A, B, C shared and B fullscreen, floating is A, C while
  // all_keys stays A, B, C.
  const std::vector<Case> cases = {
      {"the widget alone", {}, {.capsule = true}},
      {"the widget with its transcript and floating screens, fullscreen ones apart",
       {.show_transcript = true, .screens = {kA, kB, kC}, .fullscreen = {kB}},
       {.capsule = true,
        .transcript = true,
        .floating = {kA, kC},
        .fullscreen = {kB},
        .all_keys = {kA, kB, kC}}},
      {"the call window: no widget, transcript or floating screens; fullscreen stays",
       {.use_call_window = true, .show_transcript = true, .screens = {kA, kB}, .fullscreen = {kB}},
       {.call_window = true, .fullscreen = {kB}, .all_keys = {kA, kB}}},
      {"away: nothing, and no screen counts",
       {.away = true, .screens = {kA}, .fullscreen = {kA}},
       {}},
      {"ended: nothing", {.ended = true, .use_call_window = true, .screens = {kA}}, {}},
      {"a fullscreen request of a screen the call no longer has",
       {.screens = {kA}, .fullscreen = {kC}},
       {.capsule = true, .floating = {kA}, .all_keys = {kA}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wanted_windows(c.call), c.wanted);
  }
}

TEST(WindowOptions, FirstPlacesOnTheWorkAreaOrTheFallbacks) {
  // The left edge is 100 rather than 0, so a place worked out from the width alone would fail.
  const kit::Rect work = kit::rect(100, 0, 1920, 1040);
  struct Case {
    const char* name;
    kit::WindowOptions options;
    kit::Point origin;
    kit::Size size;
  };
  // The widget's x is 100 + (1920 - 240) / 2 = 940 and its y 1040 - 28 - 52 = 960. The cascade
  // starts 48 in and moves 32 per window, so index 2 adds 64; heights are 9/16 of the width. The
  // transcript shares the widget's bottom edge, 572 + 440 = 960 + 52, and on the 600 wide area is
  // held 16 from the right: 600 - 340 - 16 = 244.
  const std::vector<Case> cases = {
      {"widget: bottom centre, 28 above the work area's bottom",
       capsule_options(work),
       {100 + 840, 960},
       {240, 52}},
      {"widget without a display", capsule_options(std::nullopt), {600, 820}, {240, 52}},
      {"third screen window of the cascade",
       screen_window_options(cascade_base(work), 2, 640, false),
       {100 + 48 + 64, 48 + 64},
       {640, 360}},
      {"remembered width",
       screen_window_options(cascade_base(std::nullopt), 0, 800, true),
       {48, 48},
       {800, 450}},
      {"call window centred", call_window_options(work, "Standup"), {100 + 440, 180}, {1040, 680}},
      {"call window on a small work area",
       call_window_options(kit::rect(0, 0, 800, 600), "Standup"),
       {0, 0},
       {800, 600}},
      {"call window without a display",
       call_window_options(std::nullopt, "x"),
       {0, 0},
       {1040, 680}},
      {"transcript beside the widget", transcript_options(work), {100 + 1150, 572}, {340, 440}},
      {"transcript on a narrow work area",
       transcript_options(kit::rect(0, 0, 600, 900)),
       {244, 432},
       {340, 440}},
      {"transcript without a display", transcript_options(std::nullopt), {910, 432}, {340, 440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The origin is optional and read on the next line, so a missing one has to end the test here.
    ASSERT_TRUE(c.options.origin);
    EXPECT_EQ(*c.options.origin, c.origin);
    EXPECT_EQ(c.options.size, c.size);
  }
}

TEST(WindowOptions, KindsOfWindow) {
  const auto widget = capsule_options(std::nullopt);
  EXPECT_TRUE(widget.frameless && widget.tool && widget.stay_on_top && widget.translucent &&
              widget.bypass_window_manager);
  EXPECT_FALSE(widget.focusable);
  EXPECT_TRUE(widget.show);
  EXPECT_FALSE(screen_window_options({}, 0, 640, /*hidden=*/true).show);

  const auto call = call_window_options(std::nullopt, "Standup");
  EXPECT_EQ(call.title, "Standup \u2014 Orvix");
  EXPECT_EQ(call.min_size, (kit::Size{560, 400}));
  EXPECT_TRUE(call.focusable);
  EXPECT_FALSE(call.frameless);

  // Bounds and work area differ in height, 1024 against 1000, so the size expected below shows
  // which of the two is used.
  const kit::Display display{.id = 7,
                             .bounds = kit::rect(1920, 0, 1280, 1024),
                             .scale = 1,
                             .work_area = kit::rect(1920, 0, 1280, 1000)};
  const auto full = fullscreen_options(display, "Ann Lee");
  EXPECT_EQ(full.title, "Ann Lee \u00b7 screen");
  EXPECT_TRUE(full.fullscreen);
  EXPECT_EQ(full.display, 7u);
  EXPECT_EQ(*full.origin, (kit::Point{1920, 0}));
  EXPECT_EQ(full.size, (kit::Size{1280, 1000}));
  const auto nowhere = fullscreen_options(std::nullopt, "Ann Lee");
  EXPECT_EQ(nowhere.size, (kit::Size{1280, 800}));
  EXPECT_EQ(*nowhere.origin, (kit::Point{0, 0}));
  // With no display given the field stays unset, rather than naming display 0.
  EXPECT_FALSE(nowhere.display);
}

}  // namespace
}  // namespace orvix_desktop::window_manager
