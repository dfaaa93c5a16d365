// Golden images of the widget's content, painted offscreen in the bundled font: the pill of a
// call of four lying and standing with the menu open above it, and a face bubble.
#include <gtest/gtest.h>

#include <QDir>

#include "apps/desktop/src/windows/widget/bubbles/bubble_content.h"
#include "apps/desktop/tests/support/ui_scene.h"
#include "apps/desktop/tests/windows/widget/widget_render_fixture.h"

namespace orvix_desktop::widget {
namespace {

class WidgetGolden : public testing::WidgetRenderTest {
 protected:
  WidgetGolden() {
    auto ann = add_member("ann:1", "Ann Lee");
    auto bob = add_member("bob:1", "Bob Stone");
    add_member("cid:1", "Cid Moss");
    slots = {ann};
    update_member(ann, [](call::Member& m) { m.speaking = true; });
    update_member(bob, [](call::Member& m) { m.muted = true; });
    update_call([](call::Call& c, auto&) {
      c.mic_on = true;
      c.recording = call::Recording{.identity = "bob:1", .name = "Bob Stone"};
    });
  }
  // Keeps a copy in the build folder, where CI collects test artefacts.
  void keep(const QImage& image, const char* name) {
    const QString dir = QString(ORVIX_BINARY_DIR) + "/test-artefacts";
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
  }
};

// Alone in the call: the dashed seat that copies the room's link, and the user's own face.
class WidgetGoldenAlone : public testing::WidgetRenderTest {};

TEST_F(WidgetGoldenAlone, PillWithTheSeat) {
  open_widget({320, 80});
  const QImage image = paint_widget();
  orvix_desktop::testing::expect_golden(image, "widget/pill_alone@1x.png");
}

TEST_F(WidgetGolden, PillWithTheMenuOpen) {
  panel = open_panel = PanelMode{PanelMode::Kind::More, {}};
  open_widget({540, 360});  // room for the whole menu, its Record row included
  const QImage image = paint_widget();
  keep(image, "widget-pill-menu.png");
  orvix_desktop::testing::expect_golden(image, "widget/pill_menu@1x.png");
}

TEST_F(WidgetGolden, ColumnWithThePeopleCard) {
  vertical = true;
  panel = open_panel = PanelMode{PanelMode::Kind::People, {}};
  open_widget({300, 600});
  const QImage image = paint_widget();
  keep(image, "widget-column-people.png");
  orvix_desktop::testing::expect_golden(image, "widget/column_people@1x.png");
}

TEST_F(WidgetGolden, FaceBubbleUnderThePointer) {
  const auto ann = read().members[0];
  open_element({112, 112}, [&](kit::App& a) {
    return render_bubble(BubbleInput{.kind = BubbleKind::member("ann:1"),
                                     .call = *call,
                                     .member = ann,
                                     .hovered = true,
                                     .size = {112, 112}},
                         a);
  });
  const QImage image = paint_widget();
  keep(image, "widget-bubble-face.png");
  orvix_desktop::testing::expect_golden(image, "widget/bubble_face@1x.png");
}

}  // namespace
}  // namespace orvix_desktop::widget
