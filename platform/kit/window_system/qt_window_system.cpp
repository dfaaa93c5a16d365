/*
 * Hosts each kit window in a top-level QWidget and translates both ways: calls on the WindowHost
 * become widget calls, and Qt's events become kit events or notices for the delegate. Drawing
 * takes two steps: request_frame() queues a call that asks the delegate what changed, and updating
 * that region leads to paintEvent(), where the delegate paints. A hidden window puts the first
 * step off until showEvent() asks again. The window system class opens these hosts, lists the
 * screens and ends the event loop.
 */
#include "platform/kit/window_system/qt_window_system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "platform/kit/input/qt_keys.h"

namespace kit {
namespace {

// The flags are filled in by position (control, alt, shift, meta), so this order has to match the
// fields of Modifiers.
Modifiers modifiers_of(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
          m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::MetaModifier)};
}

// Buttons the kit has no name for become None, and so does a plain move, for which Qt reports no
// button.
MouseButton button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return MouseButton::None;
  }
}

Qt::CursorShape shape_of(Cursor c) {
  switch (c) {
    case Cursor::Arrow:
      return Qt::ArrowCursor;
    case Cursor::PointingHand:
      return Qt::PointingHandCursor;
    case Cursor::IBeam:
      return Qt::IBeamCursor;
    case Cursor::ResizeLeftRight:
      return Qt::SizeHorCursor;
    case Cursor::ResizeUpDown:
      return Qt::SizeVerCursor;
    case Cursor::Move:
      return Qt::SizeAllCursor;
    case Cursor::NotAllowed:
      return Qt::ForbiddenCursor;
    case Cursor::ResizeUpLeftDownRight:
      return Qt::SizeFDiagCursor;
  }
  return Qt::ArrowCursor;
}

// The widget and the kit's host are one object, so destroying the WindowHost destroys the native
// window with it.
class HostWidget final : public QWidget, public WindowHost {
 public:
  HostWidget(const WindowOptions& o, WindowHostDelegate& d) : delegate_(d) {
    Qt::WindowFlags flags = Qt::Window;
    if (o.frameless) flags |= Qt::FramelessWindowHint;
    if (o.stay_on_top) flags |= Qt::WindowStaysOnTopHint;
    if (o.tool) flags |= Qt::Tool;
    if (!o.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
    if (o.bypass_window_manager) flags |= Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    fullscreen_ = o.fullscreen;
    raise_on_show_ = o.bypass_window_manager;
    if (o.translucent) {
      setAttribute(Qt::WA_TranslucentBackground);
      setAttribute(Qt::WA_NoSystemBackground);
    }
    if (!o.focusable) setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_InputMethodEnabled);
    // An opaque window promises to paint every pixel, so Qt skips clearing it first. A translucent
    // one cannot promise that, since old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent, !o.translucent);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(o.focusable ? Qt::StrongFocus : Qt::NoFocus);
    setWindowTitle(QString::fromStdString(o.title));
    resize(static_cast<int>(o.size.width), static_cast<int>(o.size.height));
    if (o.min_size) {
      setMinimumSize(static_cast<int>(o.min_size->width), static_cast<int>(o.min_size->height));
    }
    if (o.origin) {
      move(static_cast<int>(o.origin->x), static_cast<int>(o.origin->y));
    } else {
      QScreen* screen = QGuiApplication::primaryScreen();
      if (o.display) {
        for (QScreen* s : QGuiApplication::screens()) {
          // The id is the screen's address, as displays() gives it out. It is compared and not
          // dereferenced, so an id whose screen has gone simply leaves the primary screen chosen.
          if (reinterpret_cast<quintptr>(s) == *o.display) screen = s;
        }
      }
      if (screen) {
        const QRect area = screen->availableGeometry();
        // For an 800x600 window on a 1920x1080 area at the origin, center() is (959, 539) and the
        // window goes to (559, 239).
        move(area.center() - QPoint(width() / 2, height() / 2));
      }
    }
  }

  void show() override {
    if (fullscreen_) {
      QWidget::showFullScreen();
    } else {
      QWidget::show();
    }
    // Nothing keeps a window that bypasses the window manager above the others.
    if (raise_on_show_) QWidget::raise();
  }
  void activate() override {
    // Only the minimized bit is cleared, so a window that was maximized or fullscreen comes back
    // that way.
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible()) QWidget::show();
    QWidget::raise();
    QWidget::activateWindow();
  }
  // The frame is prepared once the current updates are over, and only what it changed is
  // painted: a frame that changes no pixel paints nothing, one that changes a label paints the
  // label. A hidden window prepares nothing until it is shown.
  void request_frame() override {
    // Requests made while a call is queued fold into that call.
    if (frame_due_) return;
    frame_due_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the delegate runs, so that a request made while it prepares this frame
          // queues another one instead of being lost.
          frame_due_ = false;
          if (!isVisible()) {
            frame_missed_ = true;
            return;
          }
          const QRegion changed = delegate_.host_frame_due();
          if (!changed.isEmpty()) QWidget::update(changed);
        },
        Qt::QueuedConnection);
  }
  void set_title(const std::string& t) override { setWindowTitle(QString::fromStdString(t)); }
  void set_cursor(Cursor c) override { setCursor(shape_of(c)); }
  void input_method_notice(InputNotice notice) override {
    // The input method follows the focused widget, so a window without the focus has nothing to
    // tell it.
    if (!hasFocus()) return;
    Qt::InputMethodQueries queries = Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                     Qt::ImAnchorPosition | Qt::ImCurrentSelection;
    // The surrounding text is asked for again only when the text itself changed; moving the caret
    // does not need it.
    if (notice == InputNotice::Text) queries |= Qt::ImSurroundingText;
    QGuiApplication::inputMethod()->update(queries);
  }
  Size content_size() const override {
    return {static_cast<float>(width()), static_cast<float>(height())};
  }
  Rect bounds() const override {
    // frameGeometry() includes the window manager's frame, while content_size() leaves it out.
    const QRect g = frameGeometry();
    return kit::rect(g.x(), g.y(), g.width(), g.height());
  }
  double scale() const override { return devicePixelRatioF(); }
  bool is_active() const override { return isActiveWindow(); }
  bool is_fullscreen() const override { return isFullScreen(); }
  bool is_minimized() const override { return isMinimized(); }
  bool is_visible() const override { return isVisible(); }
  // winId() creates the native window if the widget does not have one yet.
  unsigned long native_id() const override { return static_cast<unsigned long>(winId()); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    // The delegate may have changed more than this event covers. What lies outside the event's
    // region gets a paint event of its own; without this it would keep showing the old picture.
    const QRegion changed = delegate_.host_paint(painter) - e->region();
    if (!changed.isEmpty()) QWidget::update(changed);
    // Reported once in the widget's life, after its first paint; hiding and showing the window
    // again does not repeat it.
    if (!frame_shown_) {
      frame_shown_ = true;
      delegate_.host_frame_shown();
    }
  }
  void resizeEvent(QResizeEvent*) override { delegate_.host_resized(content_size()); }
  void showEvent(QShowEvent*) override {
    // Takes up the frame that came due while the window was hidden, and clears the mark so that
    // the next show does not ask again.
    if (std::exchange(frame_missed_, false)) request_frame();
    delegate_.host_state_changed();
  }
  void hideEvent(QHideEvent*) override { delegate_.host_state_changed(); }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) delegate_.host_activation_changed(isActiveWindow());
    if (e->type() == QEvent::WindowStateChange) delegate_.host_state_changed();
    QWidget::changeEvent(e);
  }
  // Accepting the event would let Qt hide the window by itself; ignoring it leaves the window up
  // until the delegate acts.
  void closeEvent(QCloseEvent* e) override {
    // The kit decides: it drops the host, which deletes this widget.
    e->ignore();
    delegate_.host_close_requested();
  }
  void mousePressEvent(QMouseEvent* e) override { mouse(MouseEvent::Kind::Down, e); }
  // Qt sends the second press of a double click as this event in place of a press. Passing it on
  // as Down gives each Up its matching Down.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(MouseEvent::Kind::Down, e); }
  void mouseReleaseEvent(QMouseEvent* e) override { mouse(MouseEvent::Kind::Up, e); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(MouseEvent::Kind::Move, e); }
  void leaveEvent(QEvent*) override {
    MouseEvent m;
    m.kind = MouseEvent::Kind::Exit;
    delegate_.host_mouse(m);
  }
  void wheelEvent(QWheelEvent* e) override {
    MouseEvent m;
    m.kind = MouseEvent::Kind::Wheel;
    m.position = {static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    m.modifiers = modifiers_of(e->modifiers());
    const QPoint pixels = e->pixelDelta();
    const QPoint angle = e->angleDelta();
    // Touchpads and other fine devices may report pixels, which are used as they are; the angle is
    // the fallback.
    if (!pixels.isNull()) {
      m.wheel_delta = {static_cast<float>(pixels.x()), static_cast<float>(pixels.y())};
    } else {
      // One notch (120) scrolls as many lines as the system is set to (three by default), a
      // line being about 16 px.
      const float lines =
          static_cast<float>(std::max(1, QGuiApplication::styleHints()->wheelScrollLines()));
      // With three lines a notch is 48 px, so an angle of 120 scrolls 48 px and a partial step of
      // 30 scrolls 12.
      const float per_notch = lines * 16.f;
      m.wheel_delta = {angle.x() / 120.f * per_notch, angle.y() / 120.f * per_notch};
    }
    delegate_.host_mouse(m);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::NativeGesture) {
      auto* g = static_cast<QNativeGestureEvent*>(e);
      if (g->gestureType() == Qt::ZoomNativeGesture) {
        MouseEvent m;
        m.kind = MouseEvent::Kind::Pinch;
        m.position = {static_cast<float>(g->position().x()), static_cast<float>(g->position().y())};
        m.pinch_delta = static_cast<float>(g->value());
        delegate_.host_mouse(m);
        return true;
      }
    }
    // Tab would move Qt's focus between widgets; the kit handles it as a key.
    if (e->type() == QEvent::KeyPress) {
      keyPressEvent(static_cast<QKeyEvent*>(e));
      // Returning here skips QWidget::event(), where Qt does its Tab handling.
      return true;
    }
    return QWidget::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // A key that has no kit equivalent is dropped, though event() still reports it as handled.
    if (auto key = key_down_from_qt(*e)) delegate_.host_key_down(*key);
  }
  void inputMethodEvent(QInputMethodEvent* e) override { delegate_.host_input_method(*e); }
  QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
    return delegate_.host_input_method_query(static_cast<int>(q));
  }

 private:
  void mouse(MouseEvent::Kind kind, QMouseEvent* e) {
    MouseEvent m;
    m.kind = kind;
    // The position is relative to the widget's top-left corner, in logical pixels.
    m.position = {static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    m.button = button_of(e->button());
    m.modifiers = modifiers_of(e->modifiers());
    delegate_.host_mouse(m);
  }

  // Held by reference, so the delegate has to outlive the widget.
  WindowHostDelegate& delegate_;
  bool fullscreen_ = false;
  bool raise_on_show_ = false;
  bool frame_due_ = false;
  bool frame_missed_ = false;
  bool frame_shown_ = false;
};

}  // namespace

// The host comes back hidden: `options.show` is not acted on here, and the caller has to call
// show().
std::unique_ptr<WindowHost> QtWindowSystem::open_window(const WindowOptions& options,
                                                        WindowHostDelegate& delegate) {
  return std::make_unique<HostWidget>(options, delegate);
}

std::vector<Display> QtWindowSystem::displays() const {
  std::vector<Display> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const QRect a = s->availableGeometry();
    // Fields are filled in by position and must follow the order of Display. The id holds only
    // while the screen is connected, as a later one may get the same address.
    out.push_back(Display{reinterpret_cast<quintptr>(s), s->name().toStdString(),
                          rect(g.x(), g.y(), g.width(), g.height()), s->devicePixelRatio(),
                          s == primary, rect(a.x(), a.y(), a.width(), a.height()),
                          s->refreshRate()});
  }
  return out;
}

// Activates the first visible top-level widget Qt lists and stops; with none visible it does
// nothing.
void QtWindowSystem::activate_application() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) {
      w->activateWindow();
      return;
    }
  }
}

// exit(), not quit(): Qt 6 turns quit() into a close request to every window, and our
// windows answer close requests themselves, so quit() would be refused while one is open.
void QtWindowSystem::quit() { QCoreApplication::exit(0); }

}  // namespace kit
