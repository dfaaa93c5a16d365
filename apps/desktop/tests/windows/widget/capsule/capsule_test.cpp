// The widget view's own operations on a real Call and the fake window systems: the outline
// window opened once and placed only on change, the hovered control's notify and hint task,
// and ending a drag.
#include "apps/desktop/src/windows/widget/capsule/capsule.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/docking/drag_task.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "apps/desktop/tests/windows/widget/capsule_fixture.h"

namespace orvix_desktop::widget {
namespace {

using testing::CapsuleFixture;
namespace win = orvix_linux::window;

// Sleeps so long that the task is still pending when a test looks at its handle; a finished task
// could not show that the code dropped it.
kit::Task<void> wait_long(kit::Executor& executor) {
  co_await kit::sleep(executor, std::chrono::hours(1));
}

// Reports the end of the coroutine that holds it. Destroying a suspended coroutine destroys its
// locals, so the flag is set on cancellation as well as on a normal return.
struct Flag {
  bool* ended;
  ~Flag() { *ended = true; }
};
kit::Task<void> wait_and_flag(kit::Executor& executor, bool* ended) {
  Flag flag{ended};
  co_await kit::sleep(executor, std::chrono::hours(1));
}

// Counts its starts and then stays pending, so that the widget goes on seeing a running hint task.
kit::Task<void> count_and_wait(kit::Executor& executor, int* count) {
  ++*count;
  co_await kit::sleep(executor, std::chrono::hours(1));
}

class CapsuleTest : public CapsuleFixture {
 protected:
  // The windows whose root view is the outline's.
  std::vector<kit::AnyWindowHandle> outlines() {
    // Looks through all windows of the app, so a second outline opened by mistake would be found
    // too.
    std::vector<kit::AnyWindowHandle> found;
    for (const auto& w : app.windows()) {
      if (w.is<Ghost>()) found.push_back(w);
    }
    return found;
  }
  // Sets the wanted rectangle and syncs within one change, the way a drag step would; no rectangle
  // asks for the outline to be hidden.
  void show_outline(const kit::Entity<Capsule>& widget, std::optional<Rect> r) {
    change(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
      c.outline_rect = r;
      sync_capsule_window(c, cx);
    });
  }
};

TEST_F(CapsuleTest, OutlineOpensOnceAndShowsAtTheLastAskedPlaceThenHidesOnce) {
  const auto widget = make_widget();
  show_outline(widget, Rect{100, 300, 240, 52});
  show_outline(widget, Rect{400, 300, 240, 52});  // before the opening is reported
  // Both requests were made before this run, so the opening is reported with the second rectangle
  // already wanted. The window must end up at x 400, not at the 100 it was opened for.
  executor.run_until_idle();
  ASSERT_EQ(outlines().size(), 1u) << "opened once";
  const Capsule& c = app.read(widget);
  ASSERT_TRUE(c.outline_window && c.outline_window->native);
  EXPECT_FALSE(c.outline_opening);
  // Copied out, as the later checks use the same id to prove that this one window is reused.
  const win::NativeId id = *c.outline_window->native;
  EXPECT_EQ(native->window(id).client, pixels({400, 300, 240, 52}));
  EXPECT_TRUE(native->window(id).visible);
  ASSERT_TRUE(native->window(id).region) << "rounded with the body's radius";

  // The same rectangle again sends nothing.
  const int placements = native->set_bounds_calls;
  show_outline(widget, Rect{400, 300, 240, 52});
  executor.run_until_idle();
  EXPECT_EQ(native->set_bounds_calls, placements);

  show_outline(widget, std::nullopt);
  executor.run_until_idle();
  EXPECT_FALSE(native->window(id).visible);
  EXPECT_FALSE(app.read(widget).outline_shown);
  // Made visible behind the widget's back: the widget believes it is hidden, so a second hide
  // request must send nothing and leave this as it is.
  native->window(id).visible = true;  // a second hide would show here
  show_outline(widget, std::nullopt);
  executor.run_until_idle();
  EXPECT_TRUE(native->window(id).visible) << "hiding twice sends one hidden placement";

  // A tab gets the small radius; the outline is reused.
  show_outline(widget, Rect{0, 500, 18, 59});
  executor.run_until_idle();
  EXPECT_EQ(outlines().size(), 1u);
  EXPECT_EQ(native->window(id).client, pixels({0, 500, 18, 59}));
  // The last rectangle sent is remembered; it is what the next sync compares with to skip an equal
  // placement.
  EXPECT_EQ(app.read(widget).outline_sent, (Rect{0, 500, 18, 59}));
}

TEST_F(CapsuleTest, HoverNotifiesOnChangeAndStartsOneHintTask) {
  int hint_tasks = 0;
  // Replaces the hover watcher with a counter, so that starts of the hint task can be counted
  // without its real work.
  capsule_hooks(app).watch_hover = [&](kit::App&, kit::WeakEntity<Capsule>) {
    return count_and_wait(executor, &hint_tasks);
  };
  const auto widget = make_widget();
  int renders = 0;
  auto watch = app.observe(widget.id(), [&](kit::App&) { ++renders; });
  auto hover = [&](std::optional<HoveredControl> value) {
    change(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
      // A fresh task is put in place before each call, so that the drop is proven for unchanged
      // values too and not just for the first hover.
      c.tile_hover_task = app.spawn(wait_long(executor));
      set_capsule_hover(c, std::move(value), cx);
      EXPECT_FALSE(c.tile_hover_task.valid()) << "every change drops the tile-hover task";
    });
    executor.run_until_idle();
  };

  hover(std::nullopt);
  EXPECT_EQ(renders, 0) << "none over none does nothing";
  EXPECT_EQ(hint_tasks, 0);
  hover(HoveredControl::member("ann:1"));
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(hint_tasks, 1);
  hover(HoveredControl::member("ann:1"));
  EXPECT_EQ(renders, 1) << "the same member changes nothing";
  EXPECT_EQ(hint_tasks, 1) << "while a hint task runs no second one starts";
  hover(HoveredControl{HoveredControl::Kind::More, {}});
  EXPECT_EQ(renders, 2);
  // Empties the handle by hand, as if the hint task had ended. The next hover has the same value,
  // so a start can come just from the missing task.
  change(widget, [](Capsule& c, kit::Context<Capsule>&) { c.hover_hint_task = {}; });
  hover(HoveredControl{HoveredControl::Kind::More, {}});
  EXPECT_EQ(renders, 2);
  EXPECT_EQ(hint_tasks, 2) << "an equal value still starts the hint task when none runs";
  hover(std::nullopt);
  EXPECT_EQ(renders, 3);
  EXPECT_FALSE(app.read(widget).hovered_control);
}

TEST_F(CapsuleTest, EndingADragDropsItsTaskClearsTheBubbleDragAndHidesTheOutline) {
  const auto widget = make_widget();
  show_outline(widget, Rect{100, 300, 240, 52});
  executor.run_until_idle();
  int renders = 0;
  // Watches from here on, after the outline is up, so that the count covers nothing but the end of
  // the drag.
  auto watch = app.observe(widget.id(), [&](kit::App&) { ++renders; });
  bool task_ended = false;
  change(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
    c.drag_task = app.spawn(wait_and_flag(executor, &task_ended));
  });
  // Lets the task reach its sleep, so that its flag object exists and can report the cancellation.
  executor.run_until_idle();
  ASSERT_FALSE(task_ended);
  // The bubble drag is set up in the same change that ends it. No notify is sent for the setup, so
  // the single render counted below belongs to the end of the drag.
  change(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
    c.dragged_bubble = BubbleKey::member("ann:1");
    c.over_widget = true;
    end_widget_drag(c, cx);
  });
  executor.run_until_idle();
  const Capsule& c = app.read(widget);
  EXPECT_TRUE(task_ended);
  EXPECT_FALSE(c.drag_task.valid());
  EXPECT_FALSE(c.dragged_bubble);
  EXPECT_FALSE(c.over_widget);
  EXPECT_EQ(renders, 1);
  EXPECT_FALSE(c.outline_rect);
  // The outline is hidden but not closed: its native window is still there to be reused by the
  // next drag.
  EXPECT_FALSE(native->window(*c.outline_window->native).visible);
}

}  // namespace
}  // namespace orvix_desktop::widget
