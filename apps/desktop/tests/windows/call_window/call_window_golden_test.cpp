// Golden images of the call window: a two-person call whose remote tile shows colour bars, and
// the waiting block, painted offscreen in the bundled font.

#include <gtest/gtest.h>

#include <QDir>

#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::call_window {
namespace {

class CallWindowGolden : public testing::CallWindowTest {
 protected:
  // Keeps a copy in the build folder, where CI collects test artefacts.
  void keep(const QImage& image, const char* name) {
    const QString dir = QString(ORVIX_BINARY_DIR) + "/test-artefacts";
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
  }
};

TEST_F(CallWindowGolden, TwoPersonCallShowsTheRemoteColourBars) {
  auto ann = add_member("ann:1", "Ann Lee");
  give_camera(ann, testing::colour_bars(320, 180));
  update_member(ann, [](call::Member& m) { m.speaking = true; });
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    open({900, 520}, scale);
    const QImage image = paint();
    keep(image, scale == 1.0 ? "call-window-two@1x.png" : "call-window-two@2x.png");
    orvix_desktop::testing::expect_golden(
        image, scale == 1.0 ? "call_window/two@1x.png" : "call_window/two@2x.png");

    // Ann's cell is the right half of the stage: the first bar is white, the sixth red.
    const kit::Element* canvas = orvix_desktop::testing::find_element(
        frame(), [](const kit::Element& e) { return e.kind() == kit::Element::Kind::Canvas; });
    ASSERT_NE(canvas, nullptr);
    // The picture covers the cell (cropped at the sides): look at the middle of bars inside it.
    const kit::Rect shown =
        video::fitted_rect({320, 180}, canvas->bounds(), video::ImageFit::Cover);
    auto bar = [&](int k) {
      const float x = shown.origin.x + shown.size.width * (k + 0.5f) / 8;
      const float y = shown.origin.y + shown.size.height / 2;
      return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    const QColor cyan = bar(2), green = bar(3), red = bar(5);
    EXPECT_TRUE(cyan.red() < 40 && cyan.green() > 200 && cyan.blue() > 200)
        << cyan.name().toStdString();
    EXPECT_TRUE(green.red() < 40 && green.green() > 200 && green.blue() < 40)
        << green.name().toStdString();
    EXPECT_TRUE(red.red() > 200 && red.green() < 40 && red.blue() < 40) << red.name().toStdString();
  }
}

TEST_F(CallWindowGolden, WaitingAlone) {
  open({700, 460});
  const QImage image = paint();
  keep(image, "call-window-waiting.png");
  orvix_desktop::testing::expect_golden(image, "call_window/waiting@1x.png");
}

}  // namespace
}  // namespace orvix_desktop::call_window
