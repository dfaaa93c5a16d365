// Painting offscreen: pixel probes of fills, corners, borders, opacity, gradients, clipping and
// tinted icons, and one golden image of a button with text in the bundled font.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"

namespace {

using namespace kit;

// The stored callable runs again on each render, so it must not use up what it captured.
struct Scene {
  std::function<Element()> build;
  Element render(Window&, Context<Scene>&) { return build(); }
};

// The square leaves 2 units free on each side; drawn at size 20 it covers 4 to 16 both ways.
constexpr const char* kSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="2" y="2" width="6" height="6" fill="black"/></svg>)";

// Left half red, right half blue.
constexpr const char* kTwoColourSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="5" height="10" fill="#FF0000"/><rect x="5" width="5" height="10" fill="#0000FF"/></svg>)";

// `executor` and `system` are declared before `app`, so they are destroyed after it and its window
// system pointer stays valid.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override { kit_test::ensure_qt_app(); }

  // Opens a new window on every call. `build` is moved into the Scene, so a test can render the
  // same window again after this returns.
  QImage paint(Size size, std::function<Element()> build) {
    auto handle = app.open_window<Scene>(
        {.size = size}, [&](Window&, App& app) { return app.insert(Scene{std::move(build)}); });
    window = app.window(handle->id());
    return window->render_to_image();
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  App app{{.executor = executor,
           .window_system = &system,
           .assets = [](const std::string& path) -> std::optional<QByteArray> {
             if (path == "icons/square.svg") return QByteArray(kSquareSvg);
             if (path == "two.svg") return QByteArray(kTwoColourSvg);
             return std::nullopt;
           }}};
  // Null until paint() runs, then the window it opened last.
  Window* window = nullptr;
};

// Compares each channel separately, alpha included, with an inclusive tolerance: at 3, 128 matches
// 125 to 131.
bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Ends in an open stream expression, so a caller can append its own message with <<.
#define EXPECT_PIXEL(image, x, y, colour)             \
  EXPECT_TRUE(near((image).pixelColor(x, y), colour)) \
      << "at (" << (x) << ", " << (y)                 \
      << "): " << (image).pixelColor(x, y).name(QColor::HexArgb).toStdString()

TEST_F(PaintTest, PillCornersBordersAndOpacity) {
  const QImage image = paint({120, 80}, [] {
    return div()
        .bg(rgb(0x000000))
        .p(10)
        .flex_col()
        .gap(4)
        .child(div().w(100).h(28).rounded_full().bg(rgb(0x4F8CFF)))
        .child(
            div().relative().w(40).h(14).child(div().absolute().inset(0).border(2, rgb(0xE5484D))))
        .child(div().w(20).h(4).bg(white()).opacity(0.5f));
  });
  // With padding 10 and gaps of 4, the pill covers y 10 to 38, the bordered box 42 to 56 and the
  // bar 60 to 64. The pill's left end is an arc of radius 14 around (24, 24); the centre of pixel
  // (11, 11) is about 17.7 away, so outside it.
  EXPECT_PIXEL(image, 11, 11, QColor(0, 0, 0)) << "outside the pill's round end";
  EXPECT_PIXEL(image, 24, 24, QColor(0x4F, 0x8C, 0xFF));
  EXPECT_PIXEL(image, 60, 11, QColor(0x4F, 0x8C, 0xFF)) << "the straight edge is filled";
  EXPECT_PIXEL(image, 10, 48, QColor(0xE5, 0x48, 0x4D)) << "the border";
  EXPECT_PIXEL(image, 25, 48, QColor(0, 0, 0)) << "inside the ring";
  // White at half opacity over black gives 127.5, rounded to 128.
  EXPECT_PIXEL(image, 15, 62, QColor(128, 128, 128));
}

TEST_F(PaintTest, ADashedBorderLeavesGapsAlongItsEdges) {
  // Counts bright and dark pixels in the second row of the top border, which covers y 10 and 11.
  // The scan takes the 32 pixels from x 14 to 45, clear of the corners, where the side borders
  // would count as lit.
  const auto top_edge = [&](bool dashed) {
    const QImage image = paint({60, 60}, [dashed] {
      auto box = div().w(40).h(40).border(2, rgb(0xFFFFFF));
      if (dashed) box.border_dashed();
      return div().bg(rgb(0x000000)).p(10).child(std::move(box));
    });
    int lit = 0;
    int dark = 0;
    for (int x = 14; x < 46; ++x) {
      (image.pixelColor(x, 11).red() > 200 ? lit : dark) += 1;
    }
    return std::pair{lit, dark};
  };
  const auto [solid_lit, solid_dark] = top_edge(false);
  EXPECT_EQ(solid_dark, 0) << "a solid border has no gaps";
  const auto [dashed_lit, dashed_dark] = top_edge(true);
  EXPECT_GT(dashed_lit, 8);
  EXPECT_GT(dashed_dark, 8) << "dashes and gaps take turns";
}

TEST_F(PaintTest, GradientClipAndTintedIcon) {
  const QImage image = paint({100, 40}, [] {
    // Angle 90 runs left to right. Pixel 38 of 40 is still a blend, about 245 of blue, hence
    // thresholds instead of exact colours at the ends.
    LinearGradient g{90, rgb(0xFF0000), 0, rgb(0x0000FF), 1};
    return div()
        .bg(rgb(0x000000))
        .flex()
        .child(div().w(40).h(40).bg_gradient(g))
        .child(div().w(20).h(20).overflow_hidden().child(div().w(60).h(40).bg(rgb(0x00FF00))))
        .child(svg("icons/square.svg").size(20).text_color(rgb(0x3FD07A)))
        .child(svg("icons/missing.svg").size(20));
  });
  EXPECT_GT(image.pixelColor(1, 20).red(), 230);
  EXPECT_GT(image.pixelColor(38, 20).blue(), 220);
  // The gradient takes x 0 to 40, the clipped box 40 to 60, the icon 60 to 80 and the missing one
  // 80 to 100. The green child asks for a height of 40 in a box of 20, so (45, 30) would be green
  // without the clip.
  EXPECT_PIXEL(image, 45, 10, QColor(0, 255, 0));
  EXPECT_PIXEL(image, 45, 30, QColor(0, 0, 0)) << "clipped by overflow hidden";
  EXPECT_PIXEL(image, 70, 10, QColor(0x3F, 0xD0, 0x7A)) << "icon shape in the tint";
  EXPECT_PIXEL(image, 61, 1, QColor(0, 0, 0)) << "icon background stays clear";
  EXPECT_PIXEL(image, 90, 10, QColor(0, 0, 0)) << "a missing asset draws nothing";
}

TEST_F(PaintTest, PicturesKeepTheirColoursWhereIconsTakeTheTint) {
  // Both children inherit the tint from the parent. The icon uses the drawing as a shape only, so
  // its red and blue halves come out in one colour.
  const QImage image = paint({80, 40}, [] {
    return div()
        .bg(rgb(0x000000))
        .flex()
        .text_color(rgb(0x3FD07A))
        .child(picture("two.svg").size(40))
        .child(svg("two.svg").size(40));
  });
  EXPECT_PIXEL(image, 10, 20, QColor(255, 0, 0));
  EXPECT_PIXEL(image, 30, 20, QColor(0, 0, 255));
  EXPECT_PIXEL(image, 50, 20, QColor(0x3F, 0xD0, 0x7A));
  EXPECT_PIXEL(image, 70, 20, QColor(0x3F, 0xD0, 0x7A));
}

TEST_F(PaintTest, HoverStyleRepaintsTheHoveredElement) {
  const QImage before = paint({60, 30}, [] {
    return div()
        .bg(rgb(0x000000))
        .child(
            div().id("b").w(60).h(30).bg(rgb(0x22242B)).hover(StyleRefinement().bg(white(0.1f))));
  });
  EXPECT_PIXEL(before, 30, 15, QColor(0x22, 0x24, 0x2B));
  // hosts().back() belongs to the window paint() just opened. The image already taken is a
  // finished copy, so the hover shows only in a new render.
  system.hosts().back()->mouse(MouseEvent::Kind::Move, {30, 15});
  const QImage after = window->render_to_image();
  // The hover background replaces the old one: white at 0.1 over the black parent gives 25.5, so
  // 26. Laid over the old fill, red would be about 56.
  EXPECT_PIXEL(after, 30, 15, QColor(26, 26, 26));
}

// What lies wholly outside the window is not painted; whatever it would have drawn inside the
// window (a shadow, text running out of its box, a canvas, a child placed elsewhere) must still be
// there, pixel for pixel as in a taller window that shows everything.
TEST_F(PaintTest, SkippingWhatLiesOutsideTheWindowLeavesTheSamePixels) {
  auto scene = [] {
    // The box starts at y 84, below the edge at 80, so only its glow can come into view.
    const Shadow glow{{0, -6}, 24, 4, rgba(0xFFCC00, 0.8f)};
    const Color red = rgb(0xE5484D);
    return div()
        .bg(rgb(0x101010))
        .text_size(13)
        .text_color(white())
        .child(div().absolute().left(4).top(84).w(60).h(20).rounded(6).bg(red).shadow(glow))
        .child(text("a long text wrapped over lines").absolute().left(70).top(-40).w(50).h(10))
        .child(text("overhanging").whitespace_nowrap().absolute().left(130).top(-12).w(60).h(4))
        .child(canvas([](QPainter& p, const Rect& r) {
                 p.fillRect(QRectF(r.origin.x, r.origin.y - 40, 20, 30), QColor(0x3FD07A));
               })
                   .absolute()
                   .left(200)
                   .top(100)
                   .w(20)
                   .h(10))
        .child(div().absolute().left(230).top(120).w(20).h(20).child(
            div().absolute().left(0).top(-100).w(20).h(20).bg(red)))
        .child(div().absolute().left(260).top(90).w(30).h(20).overflow_hidden().child(
            div().absolute().left(0).top(-60).w(30).h(40).bg(red)));
  };
  const QImage clipped = paint({300, 80}, scene);
  // The taller window holds all the lower elements, so its top 80 rows serve as the reference.
  const QImage whole = paint({300, 200}, scene).copy(0, 0, 300, 80);
  EXPECT_TRUE(clipped == whole);
  EXPECT_GT(clipped.pixelColor(30, 79).red(), 0x40) << "the glow below the edge";
  EXPECT_PIXEL(clipped, 210, 70, QColor(0x3F, 0xD0, 0x7A)) << "the canvas";
  EXPECT_PIXEL(clipped, 240, 30, QColor(0xE5, 0x48, 0x4D)) << "the child moved into view";
  EXPECT_PIXEL(clipped, 275, 50, QColor(0x10, 0x10, 0x10)) << "clipped by its parent";
  // Both texts sit above the top edge in either window, so the comparison could not tell if both
  // renders left them out. One lit pixel in either scan is enough.
  int lit = 0;
  for (int y = 0; y < 30; ++y) lit += clipped.pixelColor(90, y).red() > 0x80 ? 1 : 0;
  for (int x = 130; x < 190; ++x) lit += clipped.pixelColor(x, 4).red() > 0x80 ? 1 : 0;
  EXPECT_GT(lit, 0) << "text running out of its box";
}

// Compares with the checked-in image; KIT_UPDATE_GOLDENS=1 writes it instead.
// Rows wholly below the window are laid out as boxes alone, unless something in them can reach up
// into view: each column here has a row below the window whose content does (a shadow, a
// negative margin, an absolute child, a tall child centred in a short row or in a row stretched
// to one, end-justified content, a canvas), and the window must show it pixel for pixel as a
// taller window does.
TEST_F(PaintTest, RowsBelowTheWindowLeaveTheSamePixels) {
  const Color red = rgb(0xE5484D);
  const Shadow glow{{0, -40}, 8, 4, rgba(0xFFCC00, 1.f)};
  // Each row starts at y 100, so its content must reach up more than 20 to pass the edge at 80.
  // The negative margin and the absolute child land on 60 to 80. A child 80 tall, centred in a row
  // of 10, covers 65 to 145; one 60 tall covers 75 to 135, leaving 5 pixel rows in view.
  const std::vector<std::function<Element()>> reaching_up = {
      [=] { return div().flex().child(div().w(20).h(20).bg(red).shadow(glow)); },
      [=] { return div().flex_col().child(div().w(20).h(20).mt(-40).bg(red)); },
      [=] { return div().h(20).child(div().absolute().left(0).top(-40).w(20).h(20).bg(red)); },
      [=] { return div().flex().items_center().h(10).child(div().w(20).h(80).bg(red)); },
      [=] { return div().flex().items_center().max_h(10).child(div().w(20).h(60).bg(red)); },
      [=] {
        return div().flex().h(10).child(
            div().flex().items_center().child(div().w(20).h(60).bg(red)));
      },
      [=] {
        // The child's bottom sits at 110 and its top at 50. min_h keeps it from shrinking to the
        // row's 10, which would leave nothing in view.
        return div().flex_col().justify_end().h(10).child(div().w(20).h(60).min_h(60).bg(red));
      },
      [=] {
        return div().h(10).child(canvas([](QPainter& p, const Rect& r) {
                                   p.fillRect(QRectF(r.origin.x, r.origin.y - 40, 20, 20),
                                              QColor(0xE5, 0x48, 0x4D));
                                 }).h(10));
      },
  };
  auto scene = [&] {
    Element columns = div().flex().gap(4).bg(rgb(0x101010)).text_size(13).text_color(white());
    for (const auto& row : reaching_up) {
      // Columns are 36 wide with gaps of 4, so column i starts at x = i * 40. min_h stops the
      // short window from shrinking the spacer and lifting the rows into view.
      columns.child(div()
                        .w(36)
                        .flex_col()
                        .child(div().h(100).min_h(100))
                        .child(row())
                        .child(div()
                                   .flex()
                                   .items_center()
                                   .gap(4)
                                   .child(div().size(8).bg(red))
                                   .child("a plain row")));
    }
    return columns;
  };
  const QImage shown = paint({400, 80}, scene);
  const QImage whole = paint({400, 240}, scene).copy(0, 0, 400, 80);
  EXPECT_TRUE(shown == whole);
  // Guards the comparison above: a case that never reached into view would match without testing
  // anything.
  for (std::size_t i = 0; i < reaching_up.size(); ++i) {
    int lit = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 36; ++x) {
        lit += whole.pixelColor(static_cast<int>(i) * 40 + x, y).red() > 0x80 ? 1 : 0;
      }
    }
    EXPECT_GT(lit, 0) << "column " << i << " reaches into view";
  }
}

// The ASSERT macros return from this helper only, so the calling test carries on after a failure.
void expect_golden(const QImage& image, const char* name) {
  const QString path = QString(ORVIX_SOURCE_DIR) + "/platform/kit/tests/paint/testdata/" + name;
  const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
  // Only checks that the variable is set, so even a value of 0 writes the image and skips the
  // comparison.
  if (std::getenv("KIT_UPDATE_GOLDENS")) {
    ASSERT_TRUE(actual.save(path));
    return;
  }
  QImage golden(path);
  ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString();
  golden = golden.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(golden.size(), actual.size());
  int differing = 0;
  for (int y = 0; y < golden.height(); ++y) {
    for (int x = 0; x < golden.width(); ++x) {
      if (!near(golden.pixelColor(x, y), actual.pixelColor(x, y), 24)) ++differing;
    }
  }
  // Up to 1% of the pixels may be further off than 24 in some channel: 76 of the 7680 in a 160 by
  // 48 image.
  EXPECT_LE(differing, golden.width() * golden.height() / 100) << name;
}

TEST_F(PaintTest, ButtonWithTextMatchesTheGolden) {
  // The icon takes the button's white text colour. The second label has 40 - 2 * 9 = 22 of width
  // for its text, so the golden covers truncation too.
  const QImage image = paint({160, 48}, [] {
    return div()
        .bg(rgb(0x141519))
        .flex()
        .items_center()
        .justify_center()
        .gap(8)
        .child(div()
                   .flex()
                   .items_center()
                   .gap(6)
                   .h(28)
                   .px(12)
                   .rounded(8)
                   .bg(rgb(0x4F8CFF))
                   .text_size(12.5f)
                   .font_weight(600)
                   .text_color(white())
                   .child(svg("icons/square.svg").size(13))
                   .child("Join call"))
        .child(div()
                   .w(40)
                   .h(22)
                   .px(9)
                   .rounded_full()
                   .bg(rgb(0x22242B))
                   .text_size(11.5f)
                   .text_color(rgb(0x9BA1AC))
                   .truncate()
                   .child("Muted everyone"));
  });
  expect_golden(image, "button_golden.png");
}

}  // namespace
