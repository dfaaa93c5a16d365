// Proves that Qt Widgets links and paints without a display: a widget is rendered
// offscreen into an image and its pixels are read back.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/kit/tests/qt_app.h"

namespace {

class TwoColourWidget : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(20, 40, 60));
    painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(200, 100, 50));
  }
};

TEST(QtPaintSmoke, WidgetRendersIntoImage) {
  // The test binary shares one offscreen QApplication.
  kit_test::ensure_qt_app();

  TwoColourWidget widget;
  widget.resize(80, 40);
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget.render(&image);

  EXPECT_EQ(image.pixelColor(10, 20), QColor(200, 100, 50));
  EXPECT_EQ(image.pixelColor(70, 20), QColor(20, 40, 60));
}

}  // namespace
