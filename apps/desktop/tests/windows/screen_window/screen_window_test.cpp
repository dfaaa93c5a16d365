// The screen window as the window manager opens it: hover controls, the knob, wheel and pinch
// resizing on the window layer, the way into fullscreen and moving the window. (A screen tile's
// click brings the window to the front: call_windows/focus_screen_window_test.cpp.)
#include "apps/desktop/src/windows/screen_window/screen_window.h"

#include <gtest/gtest.h>

#include "apps/desktop/tests/windows/screen_window/screens_fixture.h"

namespace orvix_desktop::screens_test {
namespace {

using screen_window::ScreenWindow;

// The base constructor has already started the call, so share() and sync() here act on a running
// one. The tests drive the view through the fake host and then compare the view's own state with
// the native window's client rectangle.
class ScreenWindowTest : public ScreensFixture {
 protected:
  // The order counts: the share must be in the call before sync() so that the manager has a screen
  // window to record, and make_native() copies the place and size of a host that must already
  // exist. begin() is dereferenced without a check.
  ScreenWindowTest() {
    share();
    sync();
    window = record().screen_windows.begin()->second;
    id = make_native(*window);
  }

  const ScreenWindow& view() {
    return app.read(*app.window(window->id())->root().entity.downcast<ScreenWindow>());
  }
  // Prepares a frame before the lookup, so that an element which appeared or went since the last
  // draw is reported as it is now. The result is null when the frame has no such element.
  const kit::Element* find(const char* element_id) {
    kit::Window* w = app.window(window->id());
    w->prepare_frame();
    return w->root_element()->find(element_id);
  }
  // host_of() gives null for a window that is no longer open, so call this only while `window` is
  // open.
  kit::testing::FakeWindowHost& fake() { return *host_of(*window); }
  // Two drains around the timers: the first runs work the event posted, which may set a timer, and
  // the second runs what the timers posted.
  void settle() {
    executor.run_until_idle();
    native->run_timers();
    executor.run_until_idle();
  }
  // The native window's client rectangle.
  win::PixelRect client() { return native->window(id).client; }

  // Optional because the handle is known only once the constructor body has run the window
  // manager.
  std::optional<kit::AnyWindowHandle> window;
  win::NativeId id = 0;
};

TEST_F(ScreenWindowTest, ControlsShowOnlyWhileThePointerIsOver) {
  EXPECT_EQ(view().width, 640);
  EXPECT_EQ(find("fullscreen"), nullptr);
  EXPECT_EQ(find("resize-knob"), nullptr);
  fake().mouse(kit::MouseEvent::Kind::Move, {300, 200});
  settle();
  EXPECT_TRUE(view().hovered);
  ASSERT_NE(find("fullscreen"), nullptr);
  const kit::Element* knob = find("resize-knob");
  ASSERT_NE(knob, nullptr);
  // In the 640 by 360 window: 640 - 2 - 28 = 610 and 360 - 2 - 28 = 330.
  EXPECT_EQ(knob->bounds(), kit::rect(610, 330, 28, 28)) << "2 px from the bottom-right corner";
  fake().mouse(kit::MouseEvent::Kind::Exit, {});
  settle();
  EXPECT_FALSE(view().hovered);
  EXPECT_EQ(find("fullscreen"), nullptr);
}

TEST_F(ScreenWindowTest, TheKnobResizesFromTheTopLeftCornerWithinLimits) {
  // The knob exists only while the pointer is over the window, so the hover has to settle before
  // the press can hit it.
  fake().mouse(kit::MouseEvent::Kind::Move, {620, 340});
  settle();
  const win::PixelRect before = client();
  // The knob's centre: 610 + 14 and 330 + 14.
  fake().mouse(kit::MouseEvent::Kind::Down, {624, 344});
  settle();
  EXPECT_TRUE(view().resizing);

  struct Step {
    kit::Point pointer;
    float width;
  };
  // One continuous drag, each row starting from the width the row before left. The width is the
  // larger of x + 16 and (y + 16) * 16 / 9, kept within 320 and 1600: {784, 300} gives 800 against
  // about 562, so x decides.
  const Step steps[] = {
      {{784, 300}, 800},     // wider
      {{784.2f, 300}, 800},  // under half a pixel: the window is not placed again
      {{-900, -900}, 320},   // far left: the smallest
      {{4000, 10}, 1600},    // far right: the largest
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.width);
    const int placements = native->set_bounds_calls;
    fake().mouse(kit::MouseEvent::Kind::Move, s.pointer);
    settle();
    EXPECT_EQ(view().width, s.width);
    EXPECT_EQ(client().left, before.left) << "the top-left corner stays";
    EXPECT_EQ(client().top, before.top);
    EXPECT_EQ(client().width(), static_cast<int>(s.width));
    // The height follows at 16:9, so the widths 800, 320 and 1600 give 450, 180 and 900.
    EXPECT_EQ(client().height(), static_cast<int>(s.width * 9 / 16));
    // 784.2 asks for 800.2, a change of 0.2 px. Width alone could not show that the window was
    // left in place, so the placements are counted.
    if (s.pointer.x == 784.2f) EXPECT_EQ(native->set_bounds_calls, placements);
  }
  fake().mouse(kit::MouseEvent::Kind::Up, {4000, 10});
  settle();
  EXPECT_FALSE(view().resizing);
}

TEST_F(ScreenWindowTest, AReleaseOutsideEndsTheDragAtTheNextMove) {
  fake().mouse(kit::MouseEvent::Kind::Move, {620, 340});
  fake().mouse(kit::MouseEvent::Kind::Down, {624, 344});
  settle();
  ASSERT_TRUE(view().resizing);
  // The release happened elsewhere: the window sees only a move without the button.
  (void)app.update_window(kit::WindowHandle<ScreenWindow>(window->id()),
                          [&](ScreenWindow& v, kit::Window& win, kit::Context<ScreenWindow>& cx) {
                            // The false says that the button is up. Were the drag still followed,
                            // this position would give 500 + 16 = 516, so the unchanged 640 below
                            // shows that the move was not used for sizing.
                            screen_window::knob_drag_moved(v, win, {500, 200}, false, cx);
                          });
  settle();
  EXPECT_FALSE(view().resizing);
  EXPECT_EQ(view().width, 640);
}

TEST_F(ScreenWindowTest, WheelAndPinchKeepTheCentre) {
  native->user_move(id, {600, 300});  // room on every side
  native->pump_events();
  const win::PixelRect before = client();
  const auto centre = [](const win::PixelRect& r) {
    return std::pair{r.left + r.width() / 2, r.top + r.height() / 2};
  };
  // The wheel changes the width by twice its pixels, against its sign: 640 + 2 * 80 = 800.
  fake().wheel({300, 200}, {0, -80});
  settle();
  EXPECT_EQ(view().width, 800);
  EXPECT_EQ(client().width(), 800);
  EXPECT_EQ(centre(client()), centre(before));

  kit::MouseEvent pinch;
  pinch.kind = kit::MouseEvent::Kind::Pinch;
  pinch.position = {300, 200};
  // The width is scaled by 1 + delta, starting from the wheel's result: 800 * 0.5 = 400, and 400 *
  // 9 / 16 = 225.
  pinch.pinch_delta = -0.5f;
  fake().delegate.host_mouse(pinch);
  settle();
  EXPECT_EQ(view().width, 400);
  EXPECT_EQ(client().height(), 225);
  EXPECT_EQ(centre(client()), centre(before));
}

TEST_F(ScreenWindowTest, DoubleClickOpensFullscreenAndAPressMovesTheWindow) {
  native->button_down = true;
  native->move_path = {{200, 200}, {260, 230}};
  fake().mouse(kit::MouseEvent::Kind::Down, {100, 100});
  settle();
  EXPECT_EQ(native->move_loops, 1) << "a press with the button still down moves the window";
  fake().mouse(kit::MouseEvent::Kind::Up, {100, 100});
  native->button_down = false;
  EXPECT_TRUE(fullscreen_set().empty());

  // The second press at the same spot, with no fake time advanced since the first, makes the
  // double click. The button state was cleared above, unlike for the first press.
  fake().mouse(kit::MouseEvent::Kind::Down, {100, 100});
  settle();
  const std::set<call::ScreenKey> expected{{"ann:1", "TR_ann"}};
  EXPECT_EQ(fullscreen_set(), expected);
  EXPECT_EQ(app.read(*call).screen_windows.begin()->second, *window)
      << "the fullscreen share goes on this window's display";
}

TEST_F(ScreenWindowTest, TheFullscreenButtonAsksForFullscreenWithoutMovingTheWindow) {
  fake().mouse(kit::MouseEvent::Kind::Move, {300, 200});
  settle();
  native->button_down = true;
  // With the button reported as down, a press that reached the window behind the button would
  // start a move loop, as in the test above; the count of 0 rules that out.
  fake().click(find("fullscreen")->bounds().center());
  settle();
  EXPECT_EQ(native->move_loops, 0);
  EXPECT_EQ(fullscreen_set().size(), 1u);
}

}  // namespace
}  // namespace orvix_desktop::screens_test
