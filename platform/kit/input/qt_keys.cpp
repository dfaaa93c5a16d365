/*
 * Turns a Qt key event into a key name, modifier flags and the text it types. The name comes from
 * the first rule that fits, from the table of names down to the event's own text. Names must be
 * spelled as Keystroke::parse leaves them, or bindings would not match the event.
 */
#include "platform/kit/input/qt_keys.h"

#include <QKeyEvent>

#include <algorithm>
#include <iterator>
#include <string>

namespace kit {
namespace {

// Keys that only modify others: no key press of their own.
constexpr int kModifierKeys[] = {Qt::Key_Shift,   Qt::Key_Control, Qt::Key_Alt,   Qt::Key_Meta,
                                 Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_AltGr, Qt::Key_CapsLock};

// Keys known by a name, as keystrokes write them.
struct NamedKey {
  int qt;
  const char* name;
};
// Both Enter keys share one name. Qt reports shift+Tab as Backtab; naming it "tab" with the shift
// flag kept lets it match "shift-tab".
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, "backspace"}, {Qt::Key_Delete, "delete"}, {Qt::Key_Left, "left"},
    {Qt::Key_Right, "right"},         {Qt::Key_Up, "up"},         {Qt::Key_Down, "down"},
    {Qt::Key_Home, "home"},           {Qt::Key_End, "end"},       {Qt::Key_PageUp, "pageup"},
    {Qt::Key_PageDown, "pagedown"},   {Qt::Key_Return, "enter"},  {Qt::Key_Enter, "enter"},
    {Qt::Key_Escape, "escape"},       {Qt::Key_Tab, "tab"},       {Qt::Key_Backtab, "tab"},
    {Qt::Key_Space, "space"},         {Qt::Key_Insert, "insert"},
};

}  // namespace

std::optional<KeyDownEvent> key_down_from_qt(const QKeyEvent& e) {
  KeyDownEvent out;
  const auto m = e.modifiers();
  out.modifiers = {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
                   m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::MetaModifier)};
  out.is_repeat = e.isAutoRepeat();
  const int key = e.key();
  if (std::ranges::find(kModifierKeys, key) != std::end(kModifierKeys)) return std::nullopt;
  if (const auto* named = std::ranges::find(kNamedKeys, key, &NamedKey::qt);
      named != std::end(kNamedKeys)) {
    out.key = named->name;
  } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    out.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
  } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    // Letters are lower-case whatever shift says; shift stays in the modifiers.
    out.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  } else if (key >= 0x20 && key < 0x7F) {
    // In this range Qt's key codes equal the ASCII characters, so the comma key gives ",".
    out.key = std::string(1, static_cast<char>(key));
  } else {
    // Other keys, such as non-Latin letters, are named by what they type; one that types nothing
    // ends as no key press below.
    out.key = e.text().toLower().toStdString();
  }
  // Text is typed only without control or super; shift and AltGr still type.
  if (out.text.empty() && !out.modifiers.control && !out.modifiers.platform) {
    const QString t = e.text();
    if (key == Qt::Key_Space) {
      // The print test keeps control characters, such as the carriage return of Enter, out of the
      // typed text.
      out.text = " ";
    } else if (!t.isEmpty() && t.at(0).isPrint()) {
      out.text = t.toStdString();
    }
  }
  if (out.key.empty()) return std::nullopt;
  return out;
}

}  // namespace kit
