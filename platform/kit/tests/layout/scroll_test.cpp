// Scroll containers on the fake window system: content measured against the viewport, offsets
// clamped and kept under the element id across renders, hit-testing and painting under the
// offset, and the wheel going to the innermost container that can still move.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

namespace {

using namespace kit;

// Tests change variables captured by `build` and render again to get a different tree; the view
// itself holds no other state.
struct Scene {
  std::function<Element()> build;
  Element render(Window&, Context<Scene>&) { return build(); }
};

// `n` rows of 40 px with ids ("row", i) that log their clicks.
std::vector<Element> rows(int n, std::vector<std::string>* clicks = nullptr) {
  // Ids start at 0 in each call, so two calls in one tree give rows with equal ids, and a lookup
  // by id can then reach only one of them.
  std::vector<Element> out;
  for (int i = 0; i < n; ++i) {
    auto row = div().id({"row", static_cast<std::uint64_t>(i)}).h(40);
    if (clicks) {
      // The handler keeps the pointer, not a copy of the vector, so the vector must be alive
      // whenever a click is sent.
      row.on_click([clicks, i](const ClickEvent&, Window&, App&) {
        clicks->push_back("row " + std::to_string(i));
      });
    }
    out.push_back(std::move(row));
  }
  return out;
}

class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override { kit_test::ensure_qt_app(); }

  kit::testing::FakeWindowHost& open(Size size, std::function<Element()> build) {
    // `build` is moved into the view, so this callback can serve only one window. It runs before
    // `open_window` returns, while the captured parameters still exist.
    auto handle = app.open_window<Scene>(
        {.size = size}, [&](Window&, App& app) { return app.insert(Scene{std::move(build)}); });
    window = app.window(handle->id());
    window->prepare_frame();
    // A test may open several windows, as the table of cases below does; the newest host is the
    // last one, and `window` points to the same window.
    return *system.hosts().back();
  }
  const Element& find(const ElementId& id) {
    // Pending changes, such as a wheel turn just sent, are laid out before the element is read.
    // Renders build new trees, so the tests look elements up again after a change instead of
    // keeping the reference.
    window->prepare_frame();
    const Element* e = window->root_element()->find(id);
    EXPECT_NE(e, nullptr) << id.name;
    return *e;
  }
  void rerender() {
    // The window cannot notice that a captured variable has changed; without this request the next
    // frame would have no reason to call `build` again.
    window->refresh();
    window->prepare_frame();
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
  Window* window = nullptr;
};

TEST_F(ScrollTest, ContentKeepsItsHeightAndTheOverflowIsMeasured) {
  // `list` and `last_row` are expected bounds in window coordinates at offset 0, and `max` is the
  // expected content height less the viewport height.
  struct Case {
    const char* name;
    std::function<Element()> tree;
    Rect list;
    float max;
    Rect last_row;
  };
  // With padding, the content is 4 + 5 * 40 + 6 = 210 px, so 110 px overflow the 100 px box, and
  // the last row starts at 4 + 160 = 164. In the flex column, rows shrunk to fit would be 20 px
  // high and leave nothing to scroll; kept at 40 px, they overflow by 100.
  const Case cases[] = {
      {"block with padding",
       [] {
         return div().child(
             div().id("list").h(100).pt(4).pb(6).overflow_y_scroll().children(rows(5)));
       },
       rect(0, 0, 200, 100), 110, rect(0, 164, 200, 40)},
      {"a flex column does not shrink its rows",
       [] {
         return div().child(
             div().id("list").flex_col().h(100).overflow_y_scroll().children(rows(5)));
       },
       rect(0, 0, 200, 100), 100, rect(0, 160, 200, 40)},
      {"borders narrow the viewport, margins count",
       [] {
         // The two borders leave a viewport of 96 px, and the last row's margin makes the content
         // 210 px: 210 - 96 = 114. The rows lose 2 px on both sides, hence x 2 and width 196.
         auto r = rows(5);
         r.back().mb(10);
         return div().child(div()
                                .id("list")
                                .h(100)
                                .border(2, rgb(0xFFFFFF))
                                .overflow_y_scroll()
                                .children(std::move(r)));
       },
       rect(0, 0, 200, 100), 114, rect(2, 162, 196, 40)},
      {"maximum height caps an automatic height",
       [] {
         // Half of the window's 200 px caps the list at 100, and 120 px of rows leave 20 to
         // scroll.
         return div().child(
             div().id("list").max_h(percent(50)).overflow_y_scroll().children(rows(3)));
       },
       rect(0, 0, 200, 100), 20, rect(0, 80, 200, 40)},
      {"content that fits does not scroll",
       [] {
         return div().child(div().id("list").max_h(100).overflow_y_scroll().children(rows(2)));
       },
       rect(0, 0, 200, 80), 0, rect(0, 40, 200, 40)},
      {"a growing body below a header",
       [] {
         // The header takes 50 px and the body the other 150. `min_h(0)` lets the body be smaller
         // than its 400 px of rows, so 250 px overflow instead of stretching the column.
         return div()
             .flex_col()
             .size_full()
             .child(div().h(50))
             .child(div().id("list").flex_1().min_h(0).overflow_y_scroll().children(rows(10)));
       },
       rect(0, 50, 200, 150), 250, rect(0, 410, 200, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open({200, 200}, c.tree);
    const Element& list = find("list");
    EXPECT_EQ(list.bounds(), c.list);
    EXPECT_FLOAT_EQ(list.layout.scroll_max_y, c.max);
    EXPECT_FLOAT_EQ(list.layout.scroll_y, 0);
    EXPECT_EQ(list.child_elements().back().bounds(), c.last_row);
  }
}

TEST_F(ScrollTest, TheWheelMovesTheContentWithinItsBoundsAndHitsFollow) {
  std::vector<std::string> clicks;
  auto& host = open({200, 200}, [&] {
    return div()
        .child(div().h(20))
        .child(div().id("list").h(100).overflow_y_scroll().children(rows(5, &clicks)));
  });
  host.wheel({50, 50}, {0, -30});
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 30);
  // Row 1 starts at 40 in the content: 20 + 40 - 30 = 30.
  EXPECT_EQ(find({"row", 1}).bounds(), rect(0, 30, 200, 40));

  host.click({50, 25});   // y 25 is 35 inside the content: row 0 is scrolled under it
  host.click({50, 115});  // 125 inside the content: row 3
  EXPECT_EQ(clicks, (std::vector<std::string>{"row 0", "row 3"}));

  clicks.clear();
  // Under the offset row 0 spans -10..30 and row 3 spans 110..150, so both points lie inside a
  // row's bounds but outside the list, which covers 20..120.
  host.click({50, 10});   // the part of row 0 scrolled above the list is not there to click
  host.click({50, 130});  // nor is row 3's part below it
  EXPECT_TRUE(clicks.empty());

  host.wheel({50, 50}, {0, -500});
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 100) << "clamped at the end";
  // Counted from the clamped 100, not from the 530 px that were asked for: 100 - 48 = 52.
  host.wheel({50, 50}, {0, 48});
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 52);
  host.wheel({50, 50}, {0, 500});
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 0) << "clamped at the start";
  host.wheel({50, 50}, {-40, 0});
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 0) << "sideways turns do not scroll";
  host.wheel({50, 150}, {0, -30});
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 0) << "the pointer is below the list";
}

TEST_F(ScrollTest, TheOffsetIsKeptUnderTheIdAcrossRendersAndClampedWhenContentShrinks) {
  int count = 10;
  bool shown = true;
  auto& host = open({200, 100}, [&] {
    auto root = div().size_full();
    if (shown) root.child(div().id("list").size_full().overflow_y_scroll().children(rows(count)));
    return root;
  });
  host.wheel({50, 50}, {0, -200});
  rerender();
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 200);
  // Row 5 starts at 200 in the content, the same as the offset, so it stands at the very top.
  EXPECT_EQ(find({"row", 5}).bounds(), rect(0, 0, 200, 40));

  count = 4;  // 160 px of content: at most 60
  rerender();
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 60);
  count = 10;
  rerender();
  // Ten rows would allow up to 300 again, yet the earlier 200 does not come back.
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 60) << "the clamped offset is what is kept";

  shown = false;
  // This render without the list is what drops the kept offset; setting `shown` to false and back
  // with no render between would leave the list in place.
  rerender();
  shown = true;
  rerender();
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 0) << "a container that went away starts again";
}

TEST_F(ScrollTest, TheInnermostContainerThatCanMoveTakesTheWheel) {
  auto& host = open({200, 100}, [&] {
    return div().child(div()
                           .id("outer")
                           .h(100)
                           .overflow_y_scroll()
                           .child(div().id("inner").h(60).overflow_y_scroll().children(rows(3)))
                           .children(rows(3)));
  });
  // outer: 60 + 120 = 180 of content in 100; inner: 120 in 60.
  host.wheel({50, 30}, {0, -40});
  EXPECT_FLOAT_EQ(find("inner").layout.scroll_y, 40);
  EXPECT_FLOAT_EQ(find("outer").layout.scroll_y, 0);
  host.wheel({50, 30}, {0, -40});
  // The inner list had only 20 px left. It takes the whole turn all the same: the other 20 px are
  // not handed on to the outer container.
  EXPECT_FLOAT_EQ(find("inner").layout.scroll_y, 60);
  EXPECT_FLOAT_EQ(find("outer").layout.scroll_y, 0) << "the inner one could still move";
  host.wheel({50, 30}, {0, -40});
  EXPECT_FLOAT_EQ(find("inner").layout.scroll_y, 60);
  EXPECT_FLOAT_EQ(find("outer").layout.scroll_y, 40) << "the inner one is at its end";
  // Both containers hold a row 0, and the lookup returns the inner one: 0 - 60 - 40 = -100.
  EXPECT_EQ(find({"row", 0}).bounds().top(), -100) << "moved by both offsets";
  // Taken by its place among the children, since the outer rows carry the same ids: 80 - 60 - 40 =
  // -20.
  EXPECT_EQ(find("inner").child_elements()[2].bounds(), rect(0, -20, 200, 40));

  // With the outer offset at 40 the inner list is drawn at -40..20, so y 10 is still over it.
  host.wheel({50, 10}, {0, 30});  // over the inner list, whose content can move back down
  EXPECT_FLOAT_EQ(find("inner").layout.scroll_y, 30);
  EXPECT_FLOAT_EQ(find("outer").layout.scroll_y, 40);
}

TEST_F(ScrollTest, AWheelListenerThatStopsTheEventKeepsTheContentStill) {
  int heard = 0;
  auto& host = open({200, 100}, [&] {
    return div().id("list").size_full().overflow_y_scroll().children(rows(3)).child(
        div().id("zoom").h(40).on_scroll_wheel([&](const ScrollWheelEvent&, Window& w, App&) {
          ++heard;
          // The listener runs before the container scrolls. Without this call the offset would go
          // on from 50 to its limit, 160 - 100 = 60.
          w.stop_propagation();
        }));
  });
  host.wheel({50, 10}, {0, -50});
  // The pointer was over row 0 here, so the listener, which sits on "zoom" alone, has not been
  // called yet.
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 50);
  host.wheel({50, 90}, {0, -100});  // over "zoom", at 120..160 less the offset
  EXPECT_EQ(heard, 1);
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 50);
}

TEST_F(ScrollTest, ScrolledContentIsPaintedInsideTheBorders) {
  auto& host = open({100, 100}, [&] {
    std::vector<Element> bands;
    for (std::uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu})
      bands.push_back(div().h(40).bg(rgb(colour)));
    return div()
        .bg(rgb(0x000000))
        .p(10)
        .child(div()
                   .id("list")
                   .h(50)
                   .border(5, rgb(0xFFFFFF))
                   .overflow_y_scroll()
                   .children(std::move(bands)));
  });
  // The list spans 10..60 and its viewport 15..55. At offset 45 the green band lies at 10..50 and
  // the blue one at 50..90, so unclipped bands would cover both borders and the ground below; the
  // samples at 12, 57 and 70 catch that.
  host.wheel({50, 30}, {0, -45});  // content 120 in 40: the green band's last 35 px, then blue
  const QImage image = window->render_to_image();
  EXPECT_EQ(image.pixelColor(50, 12), QColor(255, 255, 255)) << "the top border stays on top";
  EXPECT_EQ(image.pixelColor(50, 16), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(50, 52), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(50, 57), QColor(255, 255, 255)) << "the bottom border";
  EXPECT_EQ(image.pixelColor(50, 70), QColor(0, 0, 0)) << "nothing below the list";
}

// Rows below the window are laid out as boxes; scrolled into view, they are laid out and painted
// whole, also when the content has shrunk under a kept offset.
TEST_F(ScrollTest, RowsScrolledIntoViewAreLaidOutAndPainted) {
  int count = 30;
  const QColor red(255, 0, 0), blue(0, 0, 255);
  auto& host = open({200, 100}, [&] {
    std::vector<Element> list;
    for (int i = 0; i < count; ++i) {
      // The coloured square is a child of the row, so it can show only if the row's own children
      // were laid out. It covers 10..30 of the row both ways, blue in even rows and red in odd
      // ones.
      list.push_back(div()
                         .id({"row", static_cast<std::uint64_t>(i)})
                         .h(40)
                         .p(10)
                         .child(div().size(20).bg(i % 2 ? rgb(0xFF0000) : rgb(0x0000FF))));
    }
    return div().size_full().child(
        div().id("list").size_full().overflow_y_scroll().children(std::move(list)));
  });
  EXPECT_TRUE(find({"row", 1}).layout.children_placed);
  // Row 10 starts at 400, far below the 100 px window: it has its box, which the scroll range
  // needs, but its children are not placed yet.
  EXPECT_FALSE(find({"row", 10}).layout.children_placed);

  host.wheel({50, 50}, {0, -400});  // rows 10 to 12 in view
  QImage image = window->render_to_image();
  EXPECT_TRUE(find({"row", 11}).layout.children_placed);
  EXPECT_FALSE(find({"row", 20}).layout.children_placed);
  EXPECT_EQ(image.pixelColor(20, 20), blue) << "row 10";
  // Row 11 now starts at 440 - 400 = 40, so its square covers 50..70.
  EXPECT_EQ(image.pixelColor(20, 60), red) << "row 11";

  count = 12;  // 480 px: the offset is cut to 380
  rerender();
  image = window->render_to_image();
  EXPECT_FLOAT_EQ(find("list").layout.scroll_y, 380);
  // At offset 380 row 10 starts at 20 and its square covers 30..50; row 11 starts at 60 and its
  // square covers 70..90.
  EXPECT_EQ(image.pixelColor(20, 40), blue) << "row 10";
  EXPECT_EQ(image.pixelColor(20, 80), red) << "row 11";
}

}  // namespace
