// Mouse dispatch: capture and bubble order, stopping, clicks and their counts, releases outside,
// hover, cursors and tooltips, on the fake window system and clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

namespace {

using namespace std::chrono_literals;
using namespace kit;
using Kind = MouseEvent::Kind;

// A view whose tree the test supplies.
struct Scene {
  // Called on every render and so also after open() has returned; what it captures by reference
  // must still exist then.
  std::function<Element()> build;
  Element render(Window&, Context<Scene>&) { return build(); }
};

struct Tip {
  Element render(Window&, Context<Tip>&) { return div().child("tip"); }
};

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override { kit_test::ensure_qt_app(); }

  // Opens a window on the given tree and points window at it; windows opened earlier stay open.
  // The frame is prepared before returning because mouse events find their element by the laid-out
  // rectangles. The newest host is the last in the list.
  kit::testing::FakeWindowHost& open(std::function<Element()> build) {
    auto handle = app.open_window<Scene>({.size = {200, 100}}, [&](Window&, App& app) {
      return app.insert(Scene{std::move(build)});
    });
    window = app.window(handle->id());
    window->prepare_frame();
    return *system.hosts().back();
  }

  // Outer (0,0,200,100) > middle (10,10,100,50) > inner (20,20,30,20).
  Element nested(bool stop_in_middle_bubble = false, bool stop_in_outer_capture = false) {
    // Makes a listener that logs its name and, if asked, stops the event after logging, so the
    // stopping listener itself still shows in the log.
    auto listener = [this](std::string name, bool stop = false) {
      return [this, name, stop](const MouseDownEvent&, Window& w, App&) {
        log.push_back(name);
        if (stop) w.stop_propagation();
      };
    };
    return div()
        .id("outer")
        .capture_mouse_down(MouseButton::Left, listener("outer capture", stop_in_outer_capture))
        .on_mouse_down(MouseButton::Left, listener("outer bubble"))
        .child(
            div()
                .id("middle")
                .absolute()
                .left(10)
                .top(10)
                .w(100)
                .h(50)
                .capture_mouse_down(MouseButton::Left, listener("middle capture"))
                .on_mouse_down(MouseButton::Left, listener("middle bubble", stop_in_middle_bubble))
                .child(div()
                           .id("inner")
                           .absolute()
                           .left(10)
                           .top(10)
                           .w(30)
                           .h(20)
                           .on_mouse_down(MouseButton::Left, listener("inner bubble"))
                           .on_click([this](const ClickEvent& e, Window&, App&) {
                             log.push_back("click " + std::to_string(e.click_count()));
                           })));
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
  // The window opened last; the app owns it.
  Window* window = nullptr;
  std::vector<std::string> log;
};

TEST_F(MouseTest, CaptureRunsRootFirstAndBubbleLeafFirst) {
  struct Row {
    const char* name;
    bool stop_middle_bubble;
    bool stop_outer_capture;
    std::vector<std::string> expected;
  };
  // Stopping in the middle's bubble keeps the press from the outer listener only; the inner
  // element has already been pressed, so the release still makes a click. Stopping in the outer
  // capture keeps the press from the inner element altogether, and no click follows.
  const Row rows[] = {
      {"full path",
       false,
       false,
       {"outer capture", "middle capture", "inner bubble", "middle bubble", "outer bubble",
        "click 1"}},
      {"stopped in a bubble",
       true,
       false,
       {"outer capture", "middle capture", "inner bubble", "middle bubble", "click 1"}},
      {"stopped in the capture", false, true, {"outer capture"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    auto& host = open([&] { return nested(row.stop_middle_bubble, row.stop_outer_capture); });
    // Inside the inner box, which spans 20,20 to 50,40, and so inside all three.
    host.click({35, 25});
    EXPECT_EQ(log, row.expected);
    // A longer pause than the 600 ms that ends a click series in the count test below, so every
    // row starts again at click 1.
    executor.advance(1s);
  }
}

TEST_F(MouseTest, StepsDeferredByAListenerRunAfterTheWholeDispatch) {
  auto& host = open([&] {
    return div()
        .id("outer")
        .on_mouse_down(MouseButton::Left, [this](const MouseDownEvent&, Window&,
                                                 App&) { log.push_back("outer bubble"); })
        .child(div().id("inner").size(40).on_mouse_down(
            MouseButton::Left, [this](const MouseDownEvent&, Window&, App& app) {
              log.push_back("inner bubble");
              app.defer([this](App&) { log.push_back("deferred"); });
            }));
  });
  host.click({5, 5});
  // The step is deferred in the inner listener, yet the outer one still comes first: the queue is
  // not flushed between the listeners of one event.
  EXPECT_EQ(log, (std::vector<std::string>{"inner bubble", "outer bubble", "deferred"}));
}

TEST_F(MouseTest, ClickCountsGrowWithinTheIntervalAndDistance) {
  auto& host = open([&] { return nested(); });
  // nested() also logs its press listeners, so only the click entries are picked out.
  auto only_clicks = [&] {
    std::vector<std::string> clicks;
    for (auto& l : log) {
      if (l.starts_with("click")) clicks.push_back(l);
    }
    return clicks;
  };
  host.click({35, 25});
  executor.advance(200ms);
  host.click({36, 26});
  executor.advance(200ms);
  host.click({36, 26});
  executor.advance(600ms);  // too late: a new series
  host.click({36, 26});
  executor.advance(100ms);
  // Still inside the inner box, so it is a click, but 9 pixels from the last one each way. The
  // count goes back to 1 although only 100 ms have passed.
  host.click({45, 35});  // too far
  EXPECT_EQ(only_clicks(),
            (std::vector<std::string>{"click 1", "click 2", "click 3", "click 1", "click 1"}));
}

TEST_F(MouseTest, AReleaseOutsideThePressedElementIsNoClickButReachesOutsideListeners) {
  std::vector<std::string> ups;
  auto& host = open([&] {
    return nested().child(
        div()
            .id("field")
            .absolute()
            .left(150)
            .top(10)
            .size(20)
            .on_mouse_up(MouseButton::Left, [&](const MouseUpEvent&, Window&,
                                                App&) { ups.push_back("up over field"); })
            .on_mouse_up_out(MouseButton::Left, [&](const MouseUpEvent&, Window&, App&) {
              ups.push_back("up outside field");
            }));
  });
  host.mouse(Kind::Down, {35, 25});
  // This is over the outer element but outside both the inner box and the field, which spans
  // 150,10 to 170,30. The inner element gets no click, and the field hears of the release although
  // the press was not on it.
  host.mouse(Kind::Up, {180, 90});
  EXPECT_EQ(std::count(log.begin(), log.end(), "click 1"), 0);
  EXPECT_EQ(ups, std::vector<std::string>{"up outside field"});
  ups.clear();
  // Over the field itself only the plain listener may run, not the outside one as well.
  host.mouse(Kind::Down, {155, 15});
  host.mouse(Kind::Up, {155, 15});
  EXPECT_EQ(ups, std::vector<std::string>{"up over field"});
}

TEST_F(MouseTest, HoverEnterLeaveCursorAndHoverStyle) {
  std::vector<std::string> hovers;
  auto& host = open([&] {
    return div().child(
        div()
            .id("button")
            .group("row")
            .w(50)
            .h(20)
            .cursor_pointer()
            .hover(StyleRefinement().with_opacity(0.5f))
            .on_hover([&](bool on, Window&, App&) { hovers.push_back(on ? "enter" : "leave"); })
            .child(div().id("label").size(10).group_hover("row",
                                                          StyleRefinement().bg(rgb(0xFFFFFF)))));
  });
  // The point is also over the 10-pixel label, so the button must count as hovered through its
  // child.
  host.mouse(Kind::Move, {5, 5});
  EXPECT_EQ(host.cursor, Cursor::PointingHand);
  EXPECT_TRUE(window->root_element()->find("button")->layout.hovered);
  host.mouse(Kind::Move, {100, 80});
  EXPECT_EQ(host.cursor, Cursor::Arrow);
  EXPECT_EQ(hovers, (std::vector<std::string>{"enter", "leave"}));

  // The hover state survives a new render: it is kept by element id.
  host.mouse(Kind::Move, {5, 5});
  // Builds a new tree with the pointer at rest. The third "enter" below comes from the move above;
  // the render must not add a fourth entry.
  window->refresh();
  window->prepare_frame();
  EXPECT_EQ(hovers, (std::vector<std::string>{"enter", "leave", "enter"}));
  EXPECT_TRUE(window->root_element()->find("button")->layout.hovered);
}

TEST_F(MouseTest, WheelAndPinchBubbleToTheirListeners) {
  std::vector<float> wheel, pinch;
  auto& host = open([&] {
    return div()
        .id("scroller")
        .on_scroll_wheel(
            [&](const ScrollWheelEvent& e, Window&, App&) { wheel.push_back(e.delta.y); })
        .on_pinch([&](const PinchEvent& e, Window&, App&) { pinch.push_back(e.delta); })
        .child(div().id("leaf").size(20));
  });
  // Built by hand because the fake host has no helper for a pinch.
  MouseEvent e;
  e.kind = Kind::Wheel;
  e.position = {5, 5};
  e.wheel_delta = {0, 48};
  host.delegate.host_mouse(e);
  // The same event is sent again and still carries its wheel delta. One entry in each list shows
  // that the kind decides which listener runs.
  e.kind = Kind::Pinch;
  e.pinch_delta = 0.25f;
  host.delegate.host_mouse(e);
  EXPECT_EQ(wheel, std::vector<float>{48});
  EXPECT_EQ(pinch, std::vector<float>{0.25f});
}

TEST_F(MouseTest, TooltipAppearsAfterTheDelayAndGoesOnLeave) {
  auto& host = open([&] {
    return div().child(div().id("tipped").size(30).tooltip(
        [](Window&, App& app) { return make_view(app.insert(Tip{})); }));
  });
  host.mouse(Kind::Move, {5, 5});
  // One millisecond short of the delay nothing may show. The next step lands exactly on it, and
  // the fake clock fires a timer that is due at the very time it advances to.
  executor.advance(Window::kTooltipDelay - 1ms);
  EXPECT_FALSE(window->tooltip());
  executor.advance(1ms);
  EXPECT_TRUE(window->tooltip());
  host.mouse(Kind::Move, {100, 80});
  EXPECT_FALSE(window->tooltip());
  // The clock moves only through advance(), so no time passes between entering and leaving, and
  // the tooltip's delay cannot have run out.
  host.mouse(Kind::Move, {5, 5});
  host.mouse(Kind::Move, {100, 80});
  executor.advance(1s);
  EXPECT_FALSE(window->tooltip()) << "leaving before the delay shows nothing";
}

// A click that changes what the element stands for (Mute becomes Unmute) changes the tooltip
// shown over it at the next frame.
TEST_F(MouseTest, AShownTooltipFollowsTheStateOfItsElement) {
  struct Label {
    std::string text;
    Element render(Window&, Context<Label>&) { return div().child(text); }
  };
  std::string state = "Mute";
  auto& host = open([&] {
    // state is copied at each build, so a tooltip builder keeps the text of the render it came
    // from. Changing state has no effect on it until the window builds its tree again.
    return div().child(div().id("tipped").size(30).tooltip(
        [text = state](Window&, App& app) { return make_view(app.insert(Label{text})); }));
  });
  host.mouse(Kind::Move, {5, 5});
  executor.advance(Window::kTooltipDelay);
  ASSERT_TRUE(window->tooltip());
  // Renders the tooltip's view and reads the text of its first child, so the check does not depend
  // on pixels.
  const auto shown = [&] {
    const Element tip = window->tooltip()->render(*window, app);
    return tip.child_elements().at(0).text();
  };
  EXPECT_EQ(shown(), "Mute");
  state = "Unmute";
  window->refresh();
  window->prepare_frame();
  // Neither the pointer nor the clock has moved since, so the tooltip must have stayed up through
  // the new render.
  ASSERT_TRUE(window->tooltip());
  EXPECT_EQ(shown(), "Unmute");
}

TEST_F(MouseTest, ATooltipNearTheWindowsCornerStaysInside) {
  struct RedTip {
    Element render(Window&, Context<RedTip>&) { return div().w(40).h(20).bg(rgb(0xFF0000)); }
  };
  auto& host = open([&] {
    return div().size_full().child(
        div().id("tipped").absolute().right(0).bottom(0).size(30).tooltip(
            [](Window&, App& app) { return make_view(app.insert(RedTip{})); }));
  });
  // Over the 30-pixel element in the bottom right corner. A tip 40 wide that began at the
  // pointer's x of 190 would reach 230 in a window 200 wide, so it has to be moved left.
  host.mouse(Kind::Move, {190, 95});
  executor.advance(Window::kTooltipDelay);
  ASSERT_TRUE(window->tooltip());
  const QImage image = window->render_to_image();
  // Left of the window's right edge and above the pointer: (160, 71) to (200, 91).
  EXPECT_EQ(image.pixelColor(165, 75), QColor(0xFF, 0, 0));
  EXPECT_EQ(image.pixelColor(195, 88), QColor(0xFF, 0, 0));
  // Five pixels left of the tip's edge at 160, which shows that the red area starts where expected
  // and does not fill the window.
  EXPECT_NE(image.pixelColor(155, 75), QColor(0xFF, 0, 0));
}

}  // namespace
