/*
 * Drives the window layer inside an application whose executor, window system and native windows
 * are fakes, so a test decides when work happens. Placements, rounding and moves are posted to the
 * app and take effect in `executor.run_until_idle()`; drags and menus wait for
 * `native->run_timers()`. A menu test needs both in that order: the timer shows the menu and the
 * executor then resumes the task awaiting its answer. The fake records bounds, shapes, move loops
 * and menus, which the tests compare with traced pixel positions.
 */
#include "platform/linux/window/window_layer.h"

#include <gtest/gtest.h>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/linux/tests/window_qt_app.h"
#include "platform/linux/window/testing/fake_native_windows.h"
#include "platform/linux/window/widget_menu.h"

namespace orvix_linux::window {
namespace {

using testing::FakeNativeWindows;

// The counters show how often the callbacks given to the rider functions ran on this view.
struct Widget {
  int first = 0;
  int second = 0;
  std::vector<WindowPlacement> riders;
};

struct Pane {
  kit::Element render(kit::Window&, kit::Context<Pane>&) { return kit::div(); }
};

// The layer and the tests share one `native`, so a test can change the cursor, the button or a
// window's state after installation and the layer meets the new values.
class WindowLayerTest : public ::testing::Test {
 protected:
  WindowLayerTest() {
    native->add_monitor({0, 0, 1920, 1080});
    install_window_layer(app, native);
  }

  PixelPoint origin(NativeId id) {
    const auto r = native->window(id).client;
    return {r.left, r.top};
  }

  // Collects what the menu's receiver yields: the index, or none once the channel closed.
  struct MenuResult {
    // Kept apart from `index`, because an empty index alone could mean either a closed channel or
    // a task that never finished.
    bool ended = false;
    std::optional<std::size_t> index;
  };
  kit::TaskHandle<void> await_menu(kit::Receiver<std::size_t> rx, MenuResult& out) {
    // The lambda captures nothing: a coroutine's captures stay in the closure object, which is
    // gone once this function returns, while its parameters live in the coroutine frame. `out` is
    // still a reference, so the caller's result must outlive the task.
    auto body = [](kit::Receiver<std::size_t> rx, MenuResult& out) -> kit::Task<void> {
      out.index = co_await rx.recv();
      out.ended = true;
    };
    return app.spawn(body(std::move(rx), out));
  }

  std::shared_ptr<FakeNativeWindows> native = std::make_shared<FakeNativeWindows>();
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  // Declared last because it is given the address of `system`; members are destroyed in reverse
  // order, so the app goes before the fakes it uses.
  kit::App app{{.executor = executor, .window_system = &system}};
};

TEST_F(WindowLayerTest, PlacementsRunAtTheNextTurnAndNotAfterQuitHasBegun) {
  const NativeId id = native->add_window({0, 0, 10, 10});
  place_windows(app, {{.hwnd = id, .x = 0, .y = 0, .w = 100, .h = 100}});
  EXPECT_EQ(native->set_bounds_calls, 0) << "nothing is touched inside the caller's turn";
  executor.run_until_idle();
  // Placement y counts upward from the monitor's bottom, pixel rows downward: the top is 1080 - 0
  // - 100 = 980 and the bottom 1080.
  EXPECT_EQ(native->window(id).client, (PixelRect{0, 980, 100, 1080}));

  // An empty list must not reach the native windows, so the count stays at one.
  place_windows(app, {});
  executor.run_until_idle();
  EXPECT_EQ(native->set_bounds_calls, 1);

  // One placement is posted on each side of `quit()`; neither may run, so the count must not move.
  place_windows(app, {{.hwnd = id, .x = 50, .y = 0, .w = 100, .h = 100}});
  app.quit();
  place_windows(app, {{.hwnd = id, .x = 70, .y = 0, .w = 100, .h = 100}});
  executor.run_until_idle();
  EXPECT_EQ(native->set_bounds_calls, 1) << "work posted before quitting is dropped too";
}

TEST_F(WindowLayerTest, OnlyNativeWindowsArePlacedOrRounded) {
  testing::ensure_qt_app();
  const NativeId id = native->add_window({0, 0, 200, 100});
  auto opened = app.open_window<Pane>({.size = {200, 100}},
                                      [](kit::Window&, kit::App& a) { return a.insert(Pane{}); });
  ASSERT_TRUE(opened);
  kit::Window& window = *app.window(opened->id());
  EXPECT_FALSE(native_handle(app, window)) << "a host without a native id";
  // From here the host has a native id, so the next refusal can only come from the platform flag.
  system.hosts().back()->native = id;
  native->native = false;
  set_window_corner_radius(app, window, 16);
  executor.run_until_idle();
  EXPECT_EQ(native->region_calls, 0) << "not an X11 platform";
  native->native = true;
  set_window_corner_radius(app, window, 16);
  // The radius call shapes the window at 200 by 100 and this one at 300 by 100, which makes two
  // region calls. The top-left anchor keeps the corner at (0, 0).
  place_window_at(app, window, 300, 100, 16, {.kind = WindowAnchor::Kind::TopLeft});
  executor.run_until_idle();
  EXPECT_EQ(native->window(id).client, (PixelRect{0, 0, 300, 100}));
  EXPECT_EQ(native->region_calls, 2) << "rounded, then rounded again at the new size";
}

TEST_F(WindowLayerTest, RidersArePlacedAfterTheirLeaderWhileTheViewLives) {
  const NativeId leader = native->add_window({100, 100, 340, 152});
  const NativeId rider = native->add_window({0, 0, 10, 10}, {}, /*visible=*/false);
  auto view = app.insert(Widget{});
  const auto first = [](Widget& w, kit::Context<Widget>&) { ++w.first; };
  // Supplies the riders' placements. With y upward, the rider's top is 1080 - 500 - 80 = 500, so
  // its origin is (500, 500).
  const auto second = [rider, leader](Widget& w, kit::Context<Widget>&) {
    ++w.second;
    return std::vector<WindowPlacement>{
        {.leader = leader, .hwnd = rider, .x = 500, .y = 500, .w = 80, .h = 80}};
  };
  move_window_with_riders<Widget>(app, view.downgrade(), leader, 1000, 300, 240, 52, 10, 10, first,
                                  second);
  executor.run_until_idle();
  EXPECT_EQ(app.read(view).first, 1);
  EXPECT_EQ(app.read(view).second, 1);
  // The point (10, 10) from the top-left lands on (1000, 300): top-left pixel (990, 770).
  EXPECT_EQ(origin(leader), (PixelPoint{990, 770}));
  EXPECT_TRUE(native->window(rider).visible);
  ASSERT_EQ(window_layer(app)->placer().links().size(), 1u);

  // A native drag of the leader carries the rider along.
  native->cursor = PixelPoint{1000, 780};
  native->button_down = true;
  native->move_path = {{1010, 790}, {1200, 700}};
  // The last path point is (200, -80) from the starting cursor, taking the leader from (990, 770)
  // to (1190, 690). The rider keeps its offset of (500 - 990, 500 - 770) = (-490, -270) and ends
  // at (700, 420).
  window_layer(app)->drag().arm(leader);
  native->run_timers();
  EXPECT_EQ(origin(leader), (PixelPoint{1190, 690}));
  EXPECT_EQ(origin(rider), (PixelPoint{1190 - 490, 690 - 270}));
}

TEST_F(WindowLayerTest, AViewGoneBeforeTheTaskLeavesTheWindowAlone) {
  const NativeId leader = native->add_window({100, 100, 340, 152});
  int seconds = 0;
  {
    // The scope drops the view while the posted task holds only the downgraded handle, so the task
    // finds no view when it runs and must neither move the leader nor ask for riders.
    auto view = app.insert(Widget{});
    place_window_with_riders<Widget>(
        app, view.downgrade(), leader, 400, 52, 26, {.kind = WindowAnchor::Kind::Centre},
        [](Widget&, kit::Context<Widget>&) {},
        [&seconds](Widget&, kit::Context<Widget>&) {
          ++seconds;
          return std::vector<WindowPlacement>{};
        });
  }
  executor.run_until_idle();
  EXPECT_EQ(native->set_bounds_calls, 0);
  EXPECT_EQ(seconds, 0);
}

TEST_F(WindowLayerTest, AQuickClickNeverMovesAndTheLastArmingWins) {
  const NativeId a = native->add_window({0, 0, 100, 100});
  const NativeId b = native->add_window({200, 0, 300, 100});
  native->move_path = {{50, 50}, {60, 60}};
  window_layer(app)->drag().arm(a);
  native->run_timers();  // released before the timer fired
  EXPECT_EQ(native->move_loops, 0);

  native->button_down = true;
  native->cursor = PixelPoint{250, 50};
  native->move_path = {{260, 60}};
  window_layer(app)->drag().arm(a);
  // Arming again before the timer fires replaces the window to be moved. The cursor goes from
  // (250, 50) to (260, 60), so `b` moves by (10, 10) and `a` stays.
  window_layer(app)->drag().arm(b);
  native->run_timers();
  EXPECT_EQ(native->move_loops, 1) << "one move for two armings";
  EXPECT_EQ(origin(b), (PixelPoint{210, 10}));
  EXPECT_EQ(origin(a), (PixelPoint{0, 0}));
}

TEST_F(WindowLayerTest, TheMenuDeliversThePickedIndexOrClosesEmpty) {
  native->add_window({0, 0, 240, 52});
  native->cursor = PixelPoint{120, 30};
  struct Case {
    const char* name;
    int choice;
    std::optional<std::size_t> index;
  };
  // Native ids are the entry's index plus one, because a choice of 0 means dismissed: choice 9
  // yields index 8, choice 1 yields index 0, and 0 closes the channel without a value.
  for (const Case c : {Case{"Leave Call", 9, 8}, Case{"Mute", 1, 0}, Case{"dismissed", 0, {}}}) {
    SCOPED_TRACE(c.name);
    native->menu_choice = c.choice;
    MenuResult result;
    auto task =
        await_menu(open_native_menu(app, widget_menu_entries({.mic_muted = false})), result);
    native->run_timers();
    executor.run_until_idle();
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.index, c.index);
  }
  // Left by the last, dismissed round: the menu was shown there too, only nothing was picked.
  const auto& shown = native->menus_shown.back();
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[0].label, "Mute");
  EXPECT_TRUE(shown[3].separator);
  EXPECT_EQ(shown[8].id, 9);
  EXPECT_EQ(native->menu_positions.back(), (PixelPoint{120, 30}));
  EXPECT_EQ(widget_menu_action(8), WidgetMenuAction::LeaveCall);
  EXPECT_FALSE(widget_menu_action(7));
}

TEST_F(WindowLayerTest, ANewerMenuSupersedesAPendingOne) {
  native->add_window({0, 0, 240, 52});
  native->menu_choice = 2;
  MenuResult older, newer;
  auto t1 = await_menu(open_native_menu(app, widget_menu_entries({.camera_on_or_starting = true})),
                       older);
  auto t2 = await_menu(open_native_menu(app, widget_menu_entries({.mic_muted = true})), newer);
  // Both requests are pending when the timers run. The older receiver closes empty, and choice 2
  // reaches the newer one as index 1. The label and the unchecked second entry show whose entries
  // were used.
  native->run_timers();
  executor.run_until_idle();
  EXPECT_TRUE(older.ended);
  EXPECT_FALSE(older.index);
  EXPECT_EQ(newer.index, 1u);
  ASSERT_EQ(native->menus_shown.size(), 1u);
  EXPECT_EQ(native->menus_shown[0][0].label, "Unmute");
  EXPECT_FALSE(native->menus_shown[0][1].checked);
}

TEST_F(WindowLayerTest, NoVisibleWindowMeansNoMenu) {
  native->add_window({0, 0, 240, 52}, {}, /*visible=*/false);
  // A choice is set on purpose: had a menu been shown, it would have delivered index 8 instead of
  // closing empty.
  native->menu_choice = 9;
  MenuResult result;
  auto task = await_menu(open_native_menu(app, widget_menu_entries({})), result);
  native->run_timers();
  executor.run_until_idle();
  EXPECT_TRUE(result.ended);
  EXPECT_FALSE(result.index);
  EXPECT_TRUE(native->menus_shown.empty());
}

}  // namespace
}  // namespace orvix_linux::window
