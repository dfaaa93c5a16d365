/*
 * Translates a Qt key press into the kit's event: modifiers first, then a lower-case key name,
 * then the text it types. A press of a modifier alone, or one that yields no name, gives nothing.
 */
#include "platform/kit/qt_keys.h"

#include <QKeyEvent>

namespace kit {

std::optional<KeyDownEvent> key_down_from_qt(const QKeyEvent& e) {
  KeyDownEvent out;
  const auto m = e.modifiers();
  out.modifiers = {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
                   m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::MetaModifier)};
  out.is_repeat = e.isAutoRepeat();
  const int key = e.key();
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
      return std::nullopt;
    case Qt::Key_Backspace:
      out.key = "backspace";
      break;
    case Qt::Key_Delete:
      out.key = "delete";
      break;
    case Qt::Key_Left:
      out.key = "left";
      break;
    case Qt::Key_Right:
      out.key = "right";
      break;
    case Qt::Key_Up:
      out.key = "up";
      break;
    case Qt::Key_Down:
      out.key = "down";
      break;
    case Qt::Key_Home:
      out.key = "home";
      break;
    case Qt::Key_End:
      out.key = "end";
      break;
    case Qt::Key_PageUp:
      out.key = "pageup";
      break;
    case Qt::Key_PageDown:
      out.key = "pagedown";
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      out.key = "enter";
      break;
    case Qt::Key_Escape:
      out.key = "escape";
      break;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both get one name, and the shift flag tells them apart.
    case Qt::Key_Backtab:
      out.key = "tab";
      break;
    case Qt::Key_Space:
      out.key = "space";
      break;
    case Qt::Key_Insert:
      out.key = "insert";
      break;
    default:
      if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // Qt numbers the function keys consecutively: F5 is 4 past F1, plus 1 gives "f5".
        out.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
      } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Qt's letter codes are the upper-case ones whether or not shift is held, so C, 2 past A,
        // becomes "c".
        out.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
      } else if (key >= 0x20 && key < 0x7F) {
        // In this range Qt key codes equal ASCII, so digits and punctuation convert directly.
        out.key = std::string(1, static_cast<char>(key));
      } else {
        // Other keys, such as accented letters, are named by their text, which may be empty.
        out.key = e.text().toLower().toStdString();
      }
  }
  // Text is typed only without control or super; shift and AltGr still type.
  if (out.text.empty() && !out.modifiers.control && !out.modifiers.platform) {
    const QString t = e.text();
    if (key == Qt::Key_Space) {
      out.text = " ";
    } else if (!t.isEmpty() && t.at(0).isPrint()) {
      out.text = t.toStdString();
    }
  }
  if (out.key.empty()) return std::nullopt;
  return out;
}

}  // namespace kit
