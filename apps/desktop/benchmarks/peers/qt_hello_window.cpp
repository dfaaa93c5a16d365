// The start-up benchmark's peer: the smallest Qt 6 Widgets program that shows a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Hello, world");
  label.resize(360, 200);
  label.show();
  return app.exec();
}
