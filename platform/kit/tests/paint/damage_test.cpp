// Repainting only what changed: after a change, the back buffer repainted inside the damage
// alone must equal a whole repaint of the new frame, pixel for pixel, and the damage must stay
// near what changed.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <string>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

namespace {

using namespace kit;

// The closures capture the step, colours and keys by reference, so a render sees the values of
// that moment.
struct Scene {
  std::function<Element()> build;
  Element render(Window&, Context<Scene>&) { return build(); }
};

// A few things that do not change around whatever does: a header bar, a card with a shadow and
// a label.
Element around(Element changing) {
  return div()
      .size_full()
      .bg(rgb(0x16181D))
      .flex_col()
      .child(div().h(24).flex().items_center().px(6).gap(6).child(std::move(changing)))
      .child(div()
                 .m(8)
                 .h(30)
                 .rounded(8)
                 .bg(rgb(0x2A2D35))
                 .shadows({Shadow{{0, 2}, 6, 0, rgba(0x000000, 0.5f)}})
                 .child(text("Call")));
}

struct Case {
  // Also becomes the test's name once other characters are replaced by underscores, so names must
  // still differ after that.
  std::string name;
  // The view at step 0 (painted whole first) and at step 1 (painted in its damage only).
  std::function<Element(int step)> build;
  // Where the damage may lie; empty for a change that must leave no damage at all.
  QRect bound;
  double scale = 1.0;
  // Input sent after the new render is requested and before the damage is painted; null when the
  // new step alone makes the change.
  std::function<void(kit::testing::FakeWindowHost&)> between = nullptr;
};

// Shows the case's name in GoogleTest's messages, in place of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases() {
  return {
      {"nothing changes", [](int) { return around(text("0:59")); }, QRect()},
      {"a clock's text",
       [](int step) { return around(text(step == 0 ? "0:59" : "1:00")); },
       QRect(0, 0, 60, 30)},
      {"a clock's text at scale 1.5",
       [](int step) { return around(text(step == 0 ? "0:59" : "1:00")); },
       QRect(0, 0, 60, 30), 1.5},
      {"a no-wrap text running past its box gets shorter",
       [](int step) {
         // The box stays 20 px wide while the text runs past it. The damage must cover what the
         // old text painted, not just the box, or its tail would stay on screen.
         return around(div().w(20).child(
             text(step == 0 ? "a long line past the box" : "short").whitespace_nowrap()));
       },
       QRect(0, 0, 200, 30)},
      {"a speaking ring lights",
       [](int step) {
         // The border is 2 px wide in both steps and only its alpha changes, so layout stays the
         // same and the damage has to come from the paint alone.
         return around(
             div().size(16).rounded_full().bg(rgb(0x4F8CFF)).border(2, step == 0
                                                                           ? rgba(0x3DD68C, 0)
                                                                           : rgb(0x3DD68C)));
       },
       QRect(0, 0, 30, 30)},
      {"an element goes",
       [](int step) {
         Element row = div().flex().gap(4).child(div().size(10).bg(rgb(0xE5484D)));
         // The second square stood at x 6 + 10 + 4 = 20 and is missing from the new tree, so its
         // place must be damaged from what the old frame had there.
         if (step == 0) row.child(div().size(10).bg(rgb(0x3DD68C)));
         return around(std::move(row));
       },
       QRect(0, 0, 40, 30)},
      {"a parent's opacity reaches a child outside its box",
       [](int step) {
         // The child is drawn at x 46..56, outside the parent's box at 6..16, and its own style is
         // unchanged; the damage must still reach it.
         return around(div().relative().size(10).opacity(step == 0 ? 1.f : 0.4f).child(
             div().absolute().left(40).top(0).size(10).bg(rgb(0xFFFFFF))));
       },
       QRect(0, 0, 70, 30)},
      {"overlapping siblings swap their order",
       [](int step) {
         // At step 0 the red square lies above the green one and hides it. At step 1 they are on
         // the same level, so the green one, which comes later, is painted on top; no box has
         // moved.
         return around(div()
                           .relative()
                           .size(20)
                           .child(div().absolute().inset(0).bg(rgb(0xE5484D)).z_index(step == 0 ? 1 : 0))
                           .child(div().absolute().left(5).top(5).size(10).bg(rgb(0x3DD68C))));
       },
       QRect(0, 0, 40, 30)},
      {"the pointer comes over a hover style",
       [](int) {
         // Both steps build the same tree. The button covers 6..36 by 4..20, so the move to (15,
         // 12) lands on it and the hover style makes the only difference.
         return around(div().id("button").w(30).h(16).bg(rgb(0x2A2D35)).hover(
             StyleRefinement().bg(rgb(0x4F8CFF))));
       },
       QRect(0, 0, 45, 30),
       1.0,
       [](kit::testing::FakeWindowHost& host) {
         host.mouse(MouseEvent::Kind::Move, {15, 12});
       }},
  };
}

// The parameter exists only for the TEST_P below; the TEST_F cases on this fixture must not call
// GetParam.
class DamageTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { kit_test::ensure_qt_app(); }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
};

TEST_P(DamageTest, RepaintingTheDamageEqualsRepaintingTheWhole) {
  const Case& c = GetParam();
  int step = 0;
  auto handle = app.open_window<Scene>({.size = {160, 90}}, [&](Window&, App& a) {
    return a.insert(Scene{[&] { return c.build(step); }});
  });
  Window& window = *app.window(handle->id());
  auto& host = *system.hosts()[0];
  // Set before the first paint, so that both frames are painted at the same scale.
  host.scale_factor = c.scale;
  (void)window.paint_frame();

  step = 1;
  window.refresh();
  // Sent after the refresh, so the new render and the input end up in the same repaint.
  if (c.between) c.between(host);
  const QRegion changed = window.paint_changes();
  // A deep copy taken before the whole repaint, so nothing painted later can alter the image under
  // comparison.
  const QImage partial = window.back_buffer().copy();
  const QImage whole = window.render_to_image();
  // Damage that is too small leaves old pixels behind and fails here; damage that is too large
  // passes here and is caught by the bound below.
  EXPECT_TRUE(partial == whole) << "the partly repainted frame differs from a whole repaint";
  if (c.bound.isEmpty()) {
    EXPECT_TRUE(changed.isEmpty()) << "damaged " << changed.boundingRect().x() << ","
                                   << changed.boundingRect().y() << " "
                                   << changed.boundingRect().width() << "x"
                                   << changed.boundingRect().height();
  } else {
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(c.bound.contains(changed.boundingRect()))
        << "damaged " << changed.boundingRect().x() << "," << changed.boundingRect().y() << " "
        << changed.boundingRect().width() << "x" << changed.boundingRect().height();
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, DamageTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest allows only letters, digits and underscores here: "a
                           // clock's text" becomes "a_clock_s_text".
                           std::string name;
                           for (char ch : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// A canvas paints what its callback reads when it paints: it is repainted with every frame,
// even one that rendered nothing anew.
TEST_F(DamageTest, ACanvasIsRepaintedEveryFrame) {
  QColor colour(0xE5, 0x48, 0x4D);
  auto handle = app.open_window<Scene>({.size = {60, 40}}, [&](Window&, App& a) {
    return a.insert(Scene{[&] {
      return div().size_full().bg(rgb(0x000000)).child(
          canvas([&](QPainter& p, const Rect& r) {
            p.fillRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), colour);
          }).size(20));
    }});
  });
  Window& window = *app.window(handle->id());
  (void)window.paint_frame();
  // No refresh follows: the tree stays as it was, and only the callback, when it paints again, can
  // pick up the new colour.
  colour = QColor(0x3D, 0xD6, 0x8C);
  const QRegion changed = window.paint_changes();
  EXPECT_TRUE(changed.boundingRect().contains(QRect(0, 0, 20, 20)));
  // The window is 60 by 40, so a repaint of all of it would contain this square and fail.
  EXPECT_FALSE(changed.boundingRect().contains(QRect(0, 0, 40, 40)));
  EXPECT_EQ(window.back_buffer().pixelColor(10, 10), colour);
  EXPECT_EQ(window.back_buffer().pixelColor(30, 30), QColor(0, 0, 0));
}

// A canvas with a content key (a video tile keyed by its frame) is repainted when its key or
// its box changes, and not when another element's change brings a new frame.
TEST_F(DamageTest, ACanvasWithAContentKeyIsRepaintedOnlyWhenItsKeyChanges) {
  QColor colour(0xE5, 0x48, 0x4D);
  std::uint64_t key = 1;
  int paints = 0;
  std::uint32_t label = 0x000000;
  auto handle = app.open_window<Scene>({.size = {60, 40}}, [&](Window&, App& a) {
    return a.insert(Scene{[&] {
      // The canvas covers 0..20 both ways and the label's square 40..50 by 25..35, so damage to
      // one need not touch the other.
      return div()
          .size_full()
          .bg(rgb(0x000000))
          .child(canvas(
                     [&](QPainter& p, const Rect& r) {
                       ++paints;
                       p.fillRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height),
                                  colour);
                     },
                     key)
                     .size(20))
          .child(div().absolute().left(40).top(25).size(10).bg(rgb(label)));
    }});
  });
  Window& window = *app.window(handle->id());
  (void)window.paint_frame();
  // Later counts are compared with this one, so the test does not depend on how often the first
  // frame calls the callback.
  const int first = paints;
  label = 0x3DD68C;
  window.refresh();
  const QRegion other = window.paint_changes();
  EXPECT_EQ(paints, first) << "another element's change leaves the canvas as it was";
  EXPECT_FALSE(other.intersects(QRect(5, 5, 10, 10)));

  colour = QColor(0x3D, 0xD6, 0x8C);
  // The key has to change along with the colour, as the window cannot see what the callback reads.
  // It is passed by value when the tree is built, so it takes the refresh below to bring the new
  // one in.
  key = 2;
  window.refresh();
  const QRegion changed = window.paint_changes();
  EXPECT_GT(paints, first);
  EXPECT_TRUE(changed.boundingRect().contains(QRect(0, 0, 20, 20)));
  EXPECT_EQ(window.back_buffer().pixelColor(10, 10), colour);
}

}  // namespace
