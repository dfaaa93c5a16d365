// Long lists: only the items in view and within the overdraw are rendered, the wheel moves the
// list across items and stops at both ends, splices keep the list on the same item, and items are
// hit where they are drawn.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

namespace kit {
// It lives in namespace kit because GoogleTest finds PrintTo by argument-dependent lookup on the
// printed type; in the anonymous namespace below it would not be found.
void PrintTo(const ListState::Position& p, std::ostream* os) {
  *os << "{" << p.item << ", " << p.offset << "}";
}
}  // namespace kit

namespace {

using namespace kit;
using Position = ListState::Position;

// Root view of the test windows: a render calls `build` afresh, so whatever the closure captured
// is read again for the new tree.
struct Scene {
  std::function<Element()> build;
  Element render(Window&, Context<Scene>&) { return build(); }
};

TEST(ListStateTest, SplicesKeepTheListOnTheSameItem) {
  struct Case {
    const char* name;
    std::size_t begin, end, count;
    Position after;
    std::size_t item_count;
  };
  // Items in [begin, end) give way to `count` new ones. A range wholly above item 50 shifts it by
  // the difference: 10..12 replaced by 5 gives 50 - 2 + 5 = 53. A range holding item 50 puts the
  // position on `begin` with offset 0. An end of 200 is cut to 100, which leaves 100 - 10 + 1 = 91
  // items.
  const Case cases[] = {
      {"items replaced above", 10, 12, 5, {53, 5}, 103},
      {"items removed above", 0, 50, 0, {0, 5}, 50},
      {"items added below", 100, 100, 7, {50, 5}, 107},
      {"the item itself replaced", 49, 51, 3, {49, 0}, 101},
      {"everything removed", 0, 100, 0, {0, 0}, 0},
      {"a range past the end is cut", 90, 200, 1, {50, 5}, 91},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListState state(100, 0);
    state.scroll_to({50, 5});
    state.splice(c.begin, c.end, c.count);
    EXPECT_EQ(state.position(), c.after);
    EXPECT_EQ(state.item_count(), c.item_count);
  }
}

class ListTest : public ::testing::Test {
 protected:
  // SetUp runs after the fixture's members are built, so `app` already exists here; windows are
  // opened later, by the test body.
  void SetUp() override { kit_test::ensure_qt_app(); }

  // A list 100 high at y 20 under a header; item i is `heights(i)` high and logs its clicks.
  kit::testing::FakeWindowHost& open(ListState state, std::function<float(std::size_t)> heights) {
    // `state` and `heights` are captured by value because the closure runs again for renders after
    // `open` has returned. The tests read positions from their own ListState, so its copies must
    // share one state.
    auto handle = app.open_window<Scene>({.size = {200, 200}}, [&](Window&, App& app) {
      return app.insert(Scene{[this, state, heights] {
        return div().child(div().h(20)).child(list(state, [this, heights](std::size_t i) {
                                                ++renders;
                                                return div()
                                                    .id({"item", i})
                                                    .h(heights(i))
                                                    .on_click(
                                                        [this, i](const ClickEvent&, Window&,
                                                                  App&) { clicks.push_back(i); });
                                              }).h(100));
      }});
    });
    window = app.window(handle->id());
    window->prepare_frame();
    return *system.hosts().back();
  }
  Rect item(std::size_t i) {
    // An item that was not rendered has no element; the empty Rect stands for it.
    const Element* e = window->root_element()->find({"item", i});
    return e ? e->bounds() : Rect{};
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  // Built from the two fakes, so it is declared after them and destroyed before them.
  App app{{.executor = executor, .window_system = &system}};
  Window* window = nullptr;
  int renders = 0;
  std::vector<std::size_t> clicks;
};

TEST_F(ListTest, OnlyItemsInViewAndWithinTheOverdrawAreRendered) {
  ListState state(100000, 40);
  auto& host = open(state, [](std::size_t) { return 20.f; });
  // 100 px of list and 40 px of overdraw below it make 140 px, or 7 items of 20; the pair is a
  // half-open range.
  EXPECT_EQ(state.rendered(), (std::pair<std::size_t, std::size_t>{0, 7}));
  EXPECT_LT(renders, 20);
  EXPECT_EQ(item(1), rect(0, 40, 200, 20));

  host.wheel({50, 50}, {0, -505});
  EXPECT_EQ(state.position(), (Position{25, 5}));
  // The view covers 505..605 of the content, and 465..645 with the overdraw. Item 23 spans
  // 460..480 and item 32 spans 640..660, so both still count, while item 22 ends at 460.
  EXPECT_EQ(state.rendered(), (std::pair<std::size_t, std::size_t>{23, 33}));
  EXPECT_EQ(item(25), rect(0, 15, 200, 20));
  EXPECT_EQ(item(22), Rect{}) << "beyond the overdraw";
  EXPECT_LT(renders, 60);

  host.click({50, 20});  // 5 px into item 25
  host.click({50, 10});  // above the list: item 24 is drawn there only in the overdraw
  EXPECT_EQ(clicks, std::vector<std::size_t>{25});
}

TEST_F(ListTest, TheWheelStopsAtBothEnds) {
  ListState state(5, 0);
  auto& host = open(state, [](std::size_t i) { return i == 2 ? 50.f : 30.f; });
  // 170 px of items in 100: the end stands 70 px down, 10 px into item 2.
  host.wheel({50, 50}, {0, -500});
  EXPECT_EQ(state.position(), (Position{2, 10}));
  EXPECT_TRUE(state.at_end());
  // Item 4 starts at 140 in the content, so it is drawn at 20 + 140 - 70 = 90 and ends on the
  // list's bottom edge, 120.
  EXPECT_EQ(item(4), rect(0, 90, 200, 30));
  // A negative distance goes towards the end, as with the wheel; false reports that nothing moved.
  EXPECT_FALSE(state.scroll_by(-10));

  host.wheel({50, 50}, {0, 55});  // back across items 1 and 0
  EXPECT_EQ(state.position(), (Position{0, 15}));
  host.wheel({50, 50}, {0, 500});
  EXPECT_EQ(state.position(), (Position{0, 0}));
  EXPECT_FALSE(state.scroll_by(10));
}

TEST_F(ListTest, AListThatFitsDoesNotMoveAndAnOuterContainerScrollsInstead) {
  ListState state(2, 0);
  auto handle = app.open_window<Scene>({.size = {200, 100}}, [&](Window&, App& app) {
    return app.insert(Scene{[state] {
      return div()
          .id("page")
          .size_full()
          .overflow_y_scroll()
          .child(list(state,
                      [](std::size_t i) {
                        return div().id({"item", i}).h(20);
                      })
                     .h(80))
          .child(div().h(100));
    }});
  });
  window = app.window(handle->id());
  window->prepare_frame();
  // The list has 40 px of items in 80 px and cannot move, so the page under it does: 180 px of
  // content in 100.
  system.hosts().back()->wheel({50, 10}, {0, -30});
  EXPECT_EQ(state.position(), (Position{0, 0}));
  EXPECT_FLOAT_EQ(window->root_element()->find("page")->layout.scroll_y, 30);
  EXPECT_EQ(item(0), rect(0, -30, 200, 20)) << "the list moved with the page";
}

TEST_F(ListTest, ASpliceAboveKeepsTheSameItemInView) {
  ListState state(50, 0);
  auto& host = open(state, [](std::size_t) { return 20.f; });
  host.wheel({50, 50}, {0, -205});
  EXPECT_EQ(state.position(), (Position{10, 5}));
  state.splice(0, 2, 5);  // item 10 is now item 13
  window->refresh();
  window->prepare_frame();
  // The offset of 5 px into the item survives the splice, so item 13 stands where item 10 stood:
  // 20 - 5 = 15.
  EXPECT_EQ(item(13), rect(0, 15, 200, 20));
}

}  // namespace
