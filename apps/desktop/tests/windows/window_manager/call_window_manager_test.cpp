// The call window manager on the kit's fake window system, with the window layer on its fake
// native windows: which windows open and close for each change of the call, and where.
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/windows/call_window/call_window_view.h"
#include "apps/desktop/src/windows/call_window/regular.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/test_screens.h"
#include "apps/desktop/tests/windows/window_manager/window_manager_fixture.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/testing/fake_native_windows.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::window_manager {
namespace {

namespace win = orvix_linux::window;
using call::Call;
using call::ScreenKey;

// One value for each view that opens a window, so a test can compare the order of openings as a
// plain list.
enum class Kind { Capsule, Screen, Fullscreen, Regular, Transcript };

// An empty root is enough, because these tests check which windows exist and where, not what they
// draw.
struct Pane {
  kit::Element render(kit::Window&, kit::Context<Pane>&) { return kit::div(); }
};

// What the manager passed for one opening, copied so that it can still be checked after the window
// has closed.
struct Opened {
  Kind kind;
  kit::WindowOptions options;
  call::CallWindowArgs args;
  kit::AnyWindowHandle handle;
};

// Swaps the call's window views for openers that record their arguments, then lets each test
// change the call, run a pass and compare the openings with the manager's own record.
class CallWindowManagerTest : public testing::WindowManagerFixture {
 protected:
  // The side display starts at x = 1920, directly right of the main one, so a window at x = 2500
  // lies on it alone.
  CallWindowManagerTest() {
    desktop_test::set_screens(
        system, *native,
        {desktop_test::main_display(), kit::Display{.id = 2,
                                                    .name = "side",
                                                    .bounds = kit::rect(1920, 0, 1280, 1024),
                                                    .scale = 1,
                                                    .work_area = kit::rect(1920, 0, 1280, 1024)}});
    // The layer shares the `native` fake that the tests hold, so a `user_move` or a removed
    // monitor in a test is what the manager sees.
    win::install_window_layer(app, native);
    auto& views = call::call_window_views(app);
    views.capsule = opener(Kind::Capsule);
    views.screen_window = opener(Kind::Screen);
    views.fullscreen = opener(Kind::Fullscreen);
    views.regular = opener(Kind::Regular);
    views.transcript = opener(Kind::Transcript);
    // Only notes the id and leaves the window open. That lets the tests tell a fullscreen view
    // that was informed from one the manager closed.
    views.share_ended = [this](kit::App&,
                               kit::AnyWindowHandle h) -> std::expected<void, kit::Error> {
      share_ended.push_back(h.id());
      return {};
    };

    start_call();
  }

  // Opens a test view; its host gets a native window on the fake at the options' place.
  call::OpenCallWindow opener(Kind kind) {
    return [this, kind](kit::App& a, const kit::WindowOptions& options,
                        const call::CallWindowArgs& args)
               -> std::expected<kit::AnyWindowHandle, kit::Error> {
      // Checked before anything is opened, so a refused kind leaves neither a window nor an entry
      // in `opened`.
      if (refuse.contains(kind)) {
        return std::unexpected(kit::Error{kit::Error::Kind::WindowSystem, "refused"});
      }
      auto handle =
          a.open_window<Pane>(options, [](kit::Window&, kit::App& a) { return a.insert(Pane{}); });
      if (!handle) return std::unexpected(handle.error());
      const kit::Point o = options.origin.value_or(kit::Point{});
      const auto x = static_cast<std::int32_t>(o.x), y = static_cast<std::int32_t>(o.y);
      // `open_window` has just added its host at the back of the list, so this must come before
      // another window opens. The native rectangle is given by its corners: 640 x 360 at (48, 48)
      // becomes (48, 48, 688, 408).
      system.hosts().back()->native =
          native->add_window({x, y, x + static_cast<std::int32_t>(options.size.width),
                              y + static_cast<std::int32_t>(options.size.height)},
                             {}, options.show);
      // Recorded last, so `opened` holds successful openings only, in the order they happened.
      opened.push_back({kind, options, args, handle->any()});
      return handle->any();
    };
  }

  // Adds a screen to the call without running a pass, so several shares can reach the manager
  // together. For "ann" the key is "ann:1" with track "TR_ann", and the title starts with "ann
  // Lee".
  ScreenKey share(const std::string& who) {
    ScreenKey key{who + ":1", "TR_" + who};
    change([&](Call& c, kit::Context<Call>& cx) {
      c.screens.push_back(
          call::create_screen(cx.app(), *c.engine, key.identity, key.track, who + " Lee", nullptr));
    });
    return key;
  }
  // Matches on the identity alone, which is enough here because `share` gives each name its own
  // identity. A pass is still needed before the windows react.
  void stop_sharing(const ScreenKey& key) {
    change([&](Call& c, kit::Context<Call>& cx) {
      std::erase_if(c.screens, [&](const kit::Entity<call::Screen>& s) {
        return cx.app().read(s).identity == key.identity;
      });
    });
  }
  // The call shows its transcript and asks for `key` fullscreen; then a pass.
  void show_transcript_and_fullscreen(const ScreenKey& key) {
    // The empty value means that no window is named as the source of the fullscreen request.
    change([&](Call& c, kit::Context<Call>&) {
      c.transcript_shown = true;
      c.screen_windows.emplace(key, std::nullopt);
    });
    sync();
  }
  // Lists windows that have closed since as well, because entries stay in `opened` until a test
  // clears it.
  std::vector<Kind> kinds_opened() {
    std::vector<Kind> kinds;
    for (const auto& o : opened) kinds.push_back(o.kind);
    return kinds;
  }
  // The window must still be open: a closed one is no longer found, and its null pointer would be
  // dereferenced here.
  win::NativeId native_of(kit::AnyWindowHandle h) {
    return static_cast<win::NativeId>(app.window(h.id())->native_id());
  }

  // Openings in order. A later pass may grow the vector, so a test that needs an entry beyond that
  // pass copies it.
  std::vector<Opened> opened;
  // Kinds whose opener fails with a window system error until the test removes them.
  std::set<Kind> refuse;
  // Windows told that their share ended, in the order they were told.
  std::vector<kit::WindowId> share_ended;
};

TEST_F(CallWindowManagerTest, AStartingCallOpensTheWidgetOrTheCallWindow) {
  sync();
  ASSERT_EQ(kinds_opened(), std::vector<Kind>{Kind::Capsule});
  EXPECT_EQ(*opened[0].options.origin, (kit::Point{840, 960}));
  EXPECT_TRUE(record().capsule_window);
  EXPECT_EQ(native->window(native_of(opened[0].handle)).region, std::nullopt)
      << "radius 0: a plain rectangle until the widget rounds itself";

  // A single pass both closes the widget and opens the call window, and the record follows: one
  // handle goes as the other appears.
  change([](Call& c, kit::Context<Call>&) { c.regular_window = true; });
  sync();
  EXPECT_FALSE(is_open(opened[0].handle)) << "the widget closed";
  ASSERT_EQ(kinds_opened(), (std::vector<Kind>{Kind::Capsule, Kind::Regular}));
  EXPECT_EQ(opened[1].options.title, "Standup \u2014 Orvix");
  EXPECT_EQ(*opened[1].options.origin, (kit::Point{440, 180}));
  EXPECT_FALSE(record().capsule_window);
  EXPECT_TRUE(record().call_window);
}

// Each new screen window is placed 32 pixels further right and down than the one before: 48, 80,
// 112. Ann's window comes from an earlier pass, so Bob's starts at 80 only if windows already open
// are counted.
TEST_F(CallWindowManagerTest, ScreenWindowsCascadeAndKeptWindowsCount) {
  const ScreenKey a = share("ann");
  sync();
  const ScreenKey b = share("bob");
  const ScreenKey c = share("cy");
  sync();
  ASSERT_EQ(kinds_opened(),
            (std::vector<Kind>{Kind::Capsule, Kind::Screen, Kind::Screen, Kind::Screen}));
  EXPECT_EQ(*opened[1].options.origin, (kit::Point{48, 48}));
  EXPECT_EQ(*opened[2].options.origin, (kit::Point{80, 80})) << "the kept window counts";
  EXPECT_EQ(*opened[3].options.origin, (kit::Point{112, 112}));
  EXPECT_EQ(opened[3].options.size, (kit::Size{640, 360}));
  EXPECT_EQ(opened[2].args.width, 640);
  EXPECT_EQ(app.read(*opened[2].args.screen).identity, b.identity);
  EXPECT_EQ(record().screen_windows.size(), 3u);
  (void)a;
  (void)c;
  // A run with nothing new opens and closes nothing.
  sync();
  EXPECT_EQ(opened.size(), 4u);
  for (const auto& o : opened) EXPECT_TRUE(is_open(o.handle));
}

TEST_F(CallWindowManagerTest, FullscreenAndBackReopensTheScreenWindowWhereItWas) {
  const ScreenKey a = share("ann");
  sync();
  const auto floating = opened.back().handle;
  native->user_move(native_of(floating), {700, 300});  // the user dragged it; 640 x 360 there

  // The request carries the floating window's handle, which lets the manager pick the display that
  // window is on.
  change([&](Call& c, kit::Context<Call>&) { c.screen_windows.emplace(a, floating); });
  sync();
  EXPECT_FALSE(is_open(floating));
  ASSERT_EQ(remembered_bounds(app.read(*call)).count(a), 1u);
  // The remembered place measures y from the bottom of the 1080-pixel-high display to the window's
  // lower edge: 1080 - 300 - 360 = 420.
  EXPECT_EQ(remembered_bounds(app.read(*call)).at(a), (win::Rect{700, 1080 - 300 - 360, 640, 360}));
  ASSERT_EQ(opened.back().kind, Kind::Fullscreen);
  // A copy, because the next pass adds to `opened` and could move its elements.
  const auto full = opened.back();
  EXPECT_EQ(full.options.title, "ann Lee \u00b7 screen");
  EXPECT_EQ(full.options.display, 1u) << "the display of the window the request came from";
  EXPECT_EQ(full.options.size, (kit::Size{1920, 1040}));
  // `sync` runs posted work without advancing the clock, so the time here is still the time of the
  // opening and the deadline can be compared exactly.
  EXPECT_EQ(full.args.controls_until, executor.now() + std::chrono::milliseconds(2500));

  // Taking the request back while Ann still shares is the way out of fullscreen, so her floating
  // window is due again.
  change([&](Call& c, kit::Context<Call>&) { c.screen_windows.erase(a); });
  sync();
  EXPECT_FALSE(is_open(full.handle)) << "closed, not told that its share ended";
  EXPECT_TRUE(share_ended.empty());
  const auto reopened = opened.back();
  ASSERT_EQ(reopened.kind, Kind::Screen);
  EXPECT_FALSE(reopened.options.show) << "opened hidden, then placed";
  ASSERT_TRUE(reopened.args.remembered);
  const win::NativeId id = native_of(reopened.handle);
  // Corners of the place the user had chosen: 700 + 640 = 1340 and 300 + 360 = 660. The window was
  // opened hidden, so it must also have been made visible by now.
  EXPECT_EQ(native->window(id).client, (win::PixelRect{700, 300, 1340, 660}));
  EXPECT_TRUE(native->window(id).visible);
  EXPECT_TRUE(native->window(id).region) << "rounded with radius 14";
  EXPECT_EQ(remembered_bounds(app.read(*call)).count(a), 1u) << "using a place keeps it";
}

TEST_F(CallWindowManagerTest, APlaceOffEveryDisplayIsNotUsed) {
  const ScreenKey a = share("ann");
  sync();
  const auto floating = opened.back().handle;
  native->user_move(native_of(floating), {2500, 300});  // on the second monitor
  // Going fullscreen closes the floating window and remembers its place on the side monitor, which
  // the next steps then make unusable.
  change([&](Call& c, kit::Context<Call>&) { c.screen_windows.emplace(a, std::nullopt); });
  sync();
  // Only the native monitor list is shortened here; the displays given to the kit's window system
  // are not set again.
  native->monitor_list.pop_back();  // that monitor was unplugged
  change([&](Call& c, kit::Context<Call>&) { c.screen_windows.erase(a); });
  sync();
  const auto reopened = opened.back();
  ASSERT_EQ(reopened.kind, Kind::Screen);
  // With no usable place the window opens like a new one: shown at once, in the first cascade
  // position and at the default width.
  EXPECT_TRUE(reopened.options.show);
  EXPECT_FALSE(reopened.args.remembered);
  EXPECT_EQ(*reopened.options.origin, (kit::Point{48, 48}));
  EXPECT_EQ(reopened.options.size.width, 640);
}

TEST_F(CallWindowManagerTest, AStoppedShareEndsItsFullscreenViewAndForgetsItsPlace) {
  const ScreenKey a = share("ann");
  const ScreenKey b = share("bob");
  sync();
  const auto b_window = opened.back().handle;
  // Ann's screen moves to fullscreen while Bob's keeps its floating window, so the pass below
  // meets both kinds of window for shares that have ended.
  change([&](Call& c, kit::Context<Call>&) { c.screen_windows.emplace(a, std::nullopt); });
  sync();
  const auto full = opened.back().handle;

  stop_sharing(a);
  stop_sharing(b);
  sync();
  // The manager closes a floating window itself but only informs a fullscreen view, so just one id
  // is expected although two shares stopped.
  EXPECT_EQ(share_ended, std::vector<kit::WindowId>{full.id()});
  EXPECT_TRUE(is_open(full)) << "the view closes itself";
  EXPECT_FALSE(is_open(b_window));
  EXPECT_TRUE(remembered_bounds(app.read(*call)).empty()) << "gone screens leave no place";
  EXPECT_TRUE(app.read(*call).screen_windows.empty()) << "the fullscreen request is pruned";
  EXPECT_TRUE(record().fullscreen_windows.empty());
  EXPECT_TRUE(record().screen_windows.empty());
}

TEST_F(CallWindowManagerTest, SwitchingToTheCallWindowClosesTheWidgetsWindowsButNotFullscreen) {
  const ScreenKey a = share("ann");
  const ScreenKey b = share("bob");
  const ScreenKey c = share("cy");
  // The request for Cy's screen is there before the first pass, so that screen goes straight to
  // fullscreen and never gets a floating window.
  show_transcript_and_fullscreen(c);
  ASSERT_EQ(kinds_opened(), (std::vector<Kind>{Kind::Capsule, Kind::Screen, Kind::Screen,
                                               Kind::Fullscreen, Kind::Transcript}));
  EXPECT_EQ(*opened[4].options.origin, (kit::Point{1150, 572}));
  EXPECT_EQ(opened[4].args.size, (kit::Size{340, 440}));

  change([](Call& call, kit::Context<Call>&) { call.regular_window = true; });
  sync();
  // Index 3, the fullscreen window, is left out: it outlives the switch, while the widget, both
  // floating windows and the transcript close.
  for (int i : {0, 1, 2, 4}) EXPECT_FALSE(is_open(opened[i].handle)) << i;
  EXPECT_TRUE(is_open(opened[3].handle));
  EXPECT_EQ(opened.back().kind, Kind::Regular);
  // Shares that go on keep the places of their closed floating windows, ready for a return to the
  // widget.
  const auto& places = remembered_bounds(app.read(*call));
  EXPECT_TRUE(places.contains(a) && places.contains(b));
  EXPECT_FALSE(record().transcript_window) << "the transcript window goes with the widget";
}

TEST_F(CallWindowManagerTest, SteppingAwayOrEndingClosesEverything) {
  for (const bool away : {true, false}) {
    SCOPED_TRACE(away ? "away" : "ended");
    opened.clear();
    share_ended.clear();
    // Undoes what the previous round did to the call, so the second round also starts connected,
    // present and without shares.
    change([](Call& c, kit::Context<Call>&) {
      c.away = false;
      c.leg = call::Leg::Connected;
      c.screens.clear();
    });
    const ScreenKey a = share("ann");
    const ScreenKey b = share("bob");
    show_transcript_and_fullscreen(b);
    // The order is widget, Ann's floating window, Bob's fullscreen window and transcript; the
    // indices below rely on it.
    ASSERT_EQ(opened.size(), 4u);
    change([&](Call& c, kit::Context<Call>&) {
      if (away) {
        c.away = true;
      } else {
        c.leg = call::Leg::Ended;
      }
    });
    sync();
    EXPECT_FALSE(is_open(opened[0].handle));
    EXPECT_FALSE(is_open(opened[1].handle));
    EXPECT_FALSE(is_open(opened[3].handle));
    // The fullscreen window is told that its share ended even though Bob's screen is still in the
    // call's list: leaving the call counts as the end for it.
    EXPECT_EQ(share_ended, std::vector<kit::WindowId>{opened[2].handle.id()});
    // Unlike the switch to the call window, which remembers places, leaving the call drops them.
    EXPECT_FALSE(remembered_bounds(app.read(*call)).contains(a)) << "nothing is remembered";
    EXPECT_FALSE(record().capsule_window || record().transcript_window || record().call_window);
    EXPECT_TRUE(record().screen_windows.empty() && record().fullscreen_windows.empty());
    opened.clear();
  }
}

// The call asks for its transcript, but with `regular_window` set no separate window may open for
// it.
TEST_F(CallWindowManagerTest, TheTranscriptWindowIsOnlyOfferedWithTheWidget) {
  change([](Call& c, kit::Context<Call>&) {
    c.regular_window = true;
    c.transcript_shown = true;
  });
  sync();
  EXPECT_EQ(kinds_opened(), std::vector<Kind>{Kind::Regular});
}

// A failed opening leaves the record empty, and that is what makes the next pass try again. No
// other window is opened in place of the refused widget.
TEST_F(CallWindowManagerTest, ARefusedWindowIsTriedAgainOnEachRun) {
  refuse.insert(Kind::Capsule);
  sync();
  sync();
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(record().capsule_window);
  refuse.clear();
  sync();
  EXPECT_EQ(kinds_opened(), std::vector<Kind>{Kind::Capsule});
}

// An unset widget view differs from a refused one: the call window opens instead, although the
// call never set `regular_window`. The screen's window is opened first.
TEST_F(CallWindowManagerTest, WithoutAWidgetViewTheCallWindowTakesItsPlace) {
  call::call_window_views(app).capsule = nullptr;
  (void)share("ann");
  sync();
  EXPECT_FALSE(record().capsule_window);
  EXPECT_EQ(kinds_opened(), (std::vector<Kind>{Kind::Screen, Kind::Regular}))
      << "a shared screen still gets its floating window";
  EXPECT_TRUE(record().call_window);
}

// An empty opener must not be called. The pass treats it as a failure, records nothing and does
// not fall back to the widget.
TEST_F(CallWindowManagerTest, AViewNotYetRegisteredIsAFailedOpening) {
  call::call_window_views(app).regular = nullptr;
  change([](Call& c, kit::Context<Call>&) { c.regular_window = true; });
  sync();
  EXPECT_FALSE(record().call_window);
  EXPECT_TRUE(kinds_opened().empty());
}

TEST_F(CallWindowManagerTest, WithoutDisplaysTheFixedFallbacksApply) {
  // Replaces the two displays set in the constructor, so positions and sizes can't be derived from
  // a screen and the fixed values below apply.
  system.set_displays({});
  const ScreenKey a = share("ann");
  const ScreenKey b = share("bob");
  show_transcript_and_fullscreen(b);
  ASSERT_EQ(kinds_opened(),
            (std::vector<Kind>{Kind::Capsule, Kind::Screen, Kind::Fullscreen, Kind::Transcript}));
  EXPECT_EQ(*opened[0].options.origin, (kit::Point{600, 820}));
  EXPECT_EQ(*opened[1].options.origin, (kit::Point{48, 48}));
  EXPECT_EQ(opened[2].options.size, (kit::Size{1280, 800}));
  EXPECT_EQ(*opened[3].options.origin, (kit::Point{910, 432}));
  (void)a;
}

TEST_F(CallWindowManagerTest, AScheduledRunWaitsForTheEndOfTheUpdate) {
  change([&](Call& c, kit::Context<Call>& cx) {
    c.regular_window = true;
    // Scheduled while the call is still being updated. The pass has to wait, since it reads the
    // same call and must see the finished change.
    schedule_sync_call_windows(cx.app(), cx.entity());
    EXPECT_TRUE(opened.empty());
  });
  executor.run_until_idle();
  EXPECT_EQ(kinds_opened(), std::vector<Kind>{Kind::Regular});
}

TEST_F(CallWindowManagerTest, TheCallWindowOpensWithItsViewAndTicksEverySecond) {
  // The call has timers of its own, so the check at the end compares with this count instead of
  // zero.
  const std::size_t timers_of_the_call = executor.pending_timers();  // its hold-to-talk poll
  // The real views take the place of the recording openers, which is why the handle is read from
  // the manager's record and not from `opened`.
  app::register_built_views(app);
  change([](Call& c, kit::Context<Call>&) { c.regular_window = true; });
  sync();
  ASSERT_TRUE(record().call_window);
  const kit::AnyWindowHandle handle = *record().call_window;
  EXPECT_TRUE(handle.is<call_window::Regular>());
  kit::Window* window = app.window(handle.id());
  ASSERT_NE(window, nullptr);
  // Draws whatever is pending first, so that the one extra render counted below can only come from
  // the clock's tick.
  window->prepare_frame();
  const int renders = window->render_count();
  executor.advance(call_window::kRegularClockTick);
  window->prepare_frame();
  EXPECT_EQ(window->render_count(), renders + 1);

  change([](Call& c, kit::Context<Call>&) { c.regular_window = false; });
  sync();
  EXPECT_FALSE(is_open(handle));
  // Three more ticks give a clock that was still running the chance to set its timer again.
  executor.advance(3 * call_window::kRegularClockTick);
  EXPECT_EQ(executor.pending_timers(), timers_of_the_call) << "the clock stops with its window";
}

TEST_F(CallWindowManagerTest, ClosingAfterQuitHasBegunDoesNothing) {
  sync();
  const auto widget = opened[0].handle;
  change([](Call& c, kit::Context<Call>&) { c.away = true; });
  // Called directly because `sync` would also run the posted closing. Here `quit` has to come
  // between the pass and the work it posted.
  sync_call_windows(app, *call);
  app.quit();
  executor.run_until_idle();
  // The posted closing finds the program quitting and leaves the window alone. The record was
  // already cleared during the pass, so it does not depend on that closing.
  EXPECT_TRUE(is_open(widget));
  EXPECT_FALSE(record().capsule_window) << "forgotten all the same";
}

}  // namespace
}  // namespace orvix_desktop::window_manager
