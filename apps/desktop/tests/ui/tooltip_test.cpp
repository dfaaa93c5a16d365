// Tooltips: the label's look, replacing a tooltip, and where the kit puts the label at the
// window's edges.

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::ui {
namespace {

using namespace std::chrono_literals;

// The label's face is near-black grey at 0.95 over the black test window: about (19, 19, 19).
QRect label_pixels(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Equal channels between 14 and 40 pick out the label's grey and leave out both the black
      // window and text in full colour, whose channels differ. With no such pixel the box stays
      // null.
      if (c.red() >= 14 && c.red() <= 40 && c.red() == c.green() && c.green() == c.blue()) {
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

class TooltipTest : public ::testing::Test {
 protected:
  // A black window with one target element placed at `where`, hovered until the label shows.
  QImage hover_target(kit::Point where, std::string text, kit::Size window = {300, 200}) {
    // Everything is captured by value, so the builder does not depend on this call's arguments
    // staying alive.
    scene.lay_out(window, [=] {
      return kit::div()
          .size_full()
          .bg(palette::hex(0x000000))
          .relative()
          .child(with_tooltip(
              kit::div().id("target").absolute().left(where.x).top(where.y).size(10), text));
    });
    // The pointer goes to the middle of the 10-pixel target; the edge test computes its pointer_y
    // from the same 5.
    scene.host().mouse(kit::MouseEvent::Kind::Move, {where.x + 5, where.y + 5});
    // The fake executor's clock is moved just past the delay, so the label is due without any real
    // waiting.
    scene.executor.advance(kit::Window::kTooltipDelay + 10ms);
    return scene.window().render_to_image();
  }

  testing::UiScene scene;
};

TEST_F(TooltipTest, EachCallMakesAFreshLabelWithTheText) {
  // An empty layout is enough here: the builder is called by hand and only needs a window and an
  // app.
  scene.lay_out({100, 100}, [] { return kit::div(); });
  const auto build = tooltip_builder("Copy link");
  const kit::AnyView first = build(scene.window(), scene.app);
  const kit::AnyView second = build(scene.window(), scene.app);
  EXPECT_NE(first.entity.id(), second.entity.id());

  const kit::Element label = first.render(scene.window(), scene.app);
  EXPECT_EQ(testing::px_of(label.style().padding.left), 7);
  EXPECT_EQ(testing::px_of(label.style().padding.top), 4);
  EXPECT_EQ(label.style().radii, kit::Corners::all(6));
  EXPECT_EQ(label.style().background->color, kit::from_hsla({0, 0, 0.08f, 0.95f}));
  EXPECT_EQ(label.style().border_widths.top, 1);
  EXPECT_EQ(label.style().border_color, palette::white(0.08f));
  EXPECT_EQ(*label.style().text.size, 11);
  EXPECT_EQ(*label.style().text.color, palette::hex(0xF2F3F5));
  ASSERT_EQ(label.child_elements().size(), 1u);
  EXPECT_EQ(label.child_elements()[0].text(), "Copy link");
}

TEST_F(TooltipTest, SecondTextReplacesTheFirst) {
  scene.lay_out({100, 100}, [] { return kit::div(); });
  // The inner call sets "first" and the outer one must overwrite it, so building the target's
  // tooltip yields "second".
  kit::Element target = with_tooltip(with_tooltip(kit::div().id("t"), "first"), "second");
  const kit::AnyView view = target.interactivity()->tooltip(scene.window(), scene.app);
  EXPECT_EQ(view.render(scene.window(), scene.app).child_elements()[0].text(), "second");
}

TEST_F(TooltipTest, EmptyTextStillShowsASmallLabel) {
  const QRect box = label_pixels(hover_target({100, 80}, ""));
  ASSERT_FALSE(box.isNull());
  // An empty label still has 7 of padding left and right and 4 above and below, so 14 by 8 remain
  // without any text.
  EXPECT_GE(box.width(), 12) << "padding on both sides";
  EXPECT_GE(box.height(), 8);
}

TEST_F(TooltipTest, LongTextWrapsInsideTheWindow) {
  const std::string text =
      "Transcribe on whose computer? Everyone sees it, and the transcript stays with the call.";
  const QRect box = label_pixels(hover_target({10, 10}, text, {200, 200}));
  ASSERT_FALSE(box.isNull());
  EXPECT_LE(box.right(), 199);
  EXPECT_GT(box.height(), 40) << "several lines";
}

TEST_F(TooltipTest, StaysInsideTheWindowAtItsEdges) {
  struct Row {
    const char* where;
    kit::Point target;
    bool above_pointer;
  };
  // Targets at 288 end at 298, just inside the width of 300. A target at 188 puts the pointer at
  // 193, which leaves 7 pixels of the 200 below it, less than the label's padding and one line of
  // 11-pixel text, so it must go above.
  const Row rows[] = {
      {"middle", {100, 60}, false},
      {"right edge", {288, 60}, false},
      {"bottom edge", {100, 188}, true},
      {"bottom right corner", {288, 188}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    const QRect box = label_pixels(hover_target(row.target, "Turn the camera on"));
    ASSERT_FALSE(box.isNull());
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), 299);
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 199);
    const int pointer_y = static_cast<int>(row.target.y) + 5;
    if (row.above_pointer) {
      EXPECT_LT(box.bottom(), pointer_y);
    } else {
      EXPECT_GT(box.top(), pointer_y);
    }
  }
}

}  // namespace
}  // namespace orvix_desktop::ui
