// The text field in a real Qt window: key presses and input-method events as the platform
// delivers them to the window's widget. Runs on the offscreen platform, and again under the X
// server of the test session (a child run of this binary on the xcb platform).

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/x_child_run.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/kit/app/window.h"

namespace {

using orvix_desktop::text_input::TextInput;

struct Field {
  kit::Entity<TextInput> field;
  kit::Element render(kit::Window& w, kit::Context<Field>& cx) {
    return kit::div().size_full().p(8).child(
        orvix_desktop::text_input::text_input_element(field, w, cx.app()));
  }
};

QWidget* widget_titled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() == title) return w;
  }
  return nullptr;
}

void send_key(QWidget* widget, int key, const QString& text, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(widget, &press);
}

TEST(TextInputWindowTest, TypesAndComposesThroughTheWindow) {
  desktop_test::ensure_qt_app();
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  kit::App app({.executor = executor, .window_system = &system});
  orvix_desktop::key_bindings::install(app);
  auto handle = app.open_window<Field>(
      {.title = "text field", .size = {320, 48}}, [](kit::Window&, kit::App& app) {
        return app.insert(Field{app.insert(TextInput::create(""))});
      });
  ASSERT_TRUE(handle);
  kit::Window& window = *app.window(handle->id());
  const auto field = app.read(*window.root().entity.downcast<Field>()).field;
  window.focus(app.read(field).focus_handle);
  (void)window.paint_frame();
  QWidget* widget = widget_titled("text field");
  ASSERT_NE(widget, nullptr);

  send_key(widget, Qt::Key_H, "h");
  send_key(widget, Qt::Key_I, "i");
  send_key(widget, Qt::Key_Space, " ");
  // A composition: two preedit steps, the second with its caret after the first character,
  // then the committed text.
  {
    QInputMethodEvent e("k", {});
    QCoreApplication::sendEvent(widget, &e);
  }
  EXPECT_EQ(app.read(field).text(), "hi k");
  EXPECT_TRUE(app.read(field).marked_range);
  {
    QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, 1, 1, QVariant()}};
    QInputMethodEvent e(QString::fromUtf8("\u304B"), attributes);
    QCoreApplication::sendEvent(widget, &e);
  }
  (void)window.paint_frame();
  const QRect caret = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_GT(caret.x(), 8) << "the input method's caret stands after the text";
  EXPECT_EQ(widget->inputMethodQuery(Qt::ImSurroundingText).toString(),
            QString::fromUtf8("hi \u304B"));
  {
    QInputMethodEvent e;
    e.setCommitString(QString::fromUtf8("\u304B\u306A"));
    QCoreApplication::sendEvent(widget, &e);
  }
  EXPECT_EQ(app.read(field).text(), "hi \u304B\u306A");
  EXPECT_FALSE(app.read(field).marked_range);
  send_key(widget, Qt::Key_Backspace, "");
  send_key(widget, Qt::Key_Left, "");
  send_key(widget, Qt::Key_A, "", Qt::ControlModifier);
  EXPECT_EQ(app.read(field).text(), "hi \u304B");
  EXPECT_EQ(app.read(field).selected_range, (kit::ByteRange{0, 6}));
  app.close_window(handle->id());
}

// The same test once more on an X server (of its own, so that its window is on no screen
// another test looks at).
TEST(TextInputWindowTest, TypesAndComposesUnderX) {
  if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
  EXPECT_TRUE(desktop_test::run_on_private_x_server(
      "TextInputWindowTest.TypesAndComposesThroughTheWindow"));
}

}  // namespace
