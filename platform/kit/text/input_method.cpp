/*
 * Turns Qt input-method events into edits on an InputHandler and answers Qt's queries from the
 * same handler. An event is applied in a fixed order: the replacement range is worked out from the
 * text as it stands, then the commit goes in, then the preedit is marked. Nothing is kept here
 * between calls. Selections arrive as an ordered range with a reversed flag, so the caret and the
 * anchor have to be told apart before Qt gets them.
 */
#include "platform/kit/text/input_method.h"

#include <QInputMethodEvent>
#include <QRectF>
#include <QString>

namespace kit {
namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// The caret: the moving end of the selection.
std::size_t caret_of(const UtfSelection& s) { return s.reversed ? s.range.start : s.range.end; }
std::size_t anchor_of(const UtfSelection& s) { return s.reversed ? s.range.end : s.range.start; }

}  // namespace

void apply_input_method_event(InputHandler& handler, const QInputMethodEvent& event) {
  const QString commit = event.commitString();
  const QString preedit = event.preeditString();
  std::optional<Utf16Range> replacement;
  if (event.replacementLength() > 0 || event.replacementStart() != 0) {
    // Relative to the caret, or to the start of an open composition.
    const auto marked = handler.marked_range();
    // Signed, because Qt's replacement start may be negative and would wrap around in a size_t.
    const auto base =
        static_cast<long long>(marked ? marked->start : handler.selected_range().range.start);
    // With a base of 5, a start of -2 and a length of 2, the range is 3 to 5.
    const long long start = std::max(0LL, base + event.replacementStart());
    const long long end = std::max(start, start + event.replacementLength());
    const auto length = static_cast<long long>(handler.text_length());
    replacement = Utf16Range{static_cast<std::size_t>(std::min(start, length)),
                             static_cast<std::size_t>(std::min(end, length))};
  }

  // When both strings are empty, a replacement range still goes to the handler as a deletion; with
  // no range and no composition either, the handler is not called.
  if (!commit.isEmpty() || (preedit.isEmpty() && (replacement || handler.marked_range()))) {
    // A commit replaces the composition (or the replacement range, else the selection); an
    // empty commit with no preedit cancels the composition.
    handler.replace_text_in_range(replacement, utf8(commit));
    // The range described the text before the commit, so the preedit must not replace it a second
    // time.
    replacement.reset();
  }
  if (preedit.isEmpty()) return;

  std::optional<Utf16Range> inner;
  for (const auto& attribute : event.attributes()) {
    // In Qt a Cursor attribute of length 0 means a hidden caret, so `inner` then stays unset.
    if (attribute.type == QInputMethodEvent::Cursor && attribute.length > 0) {
      const auto at = static_cast<std::size_t>(
          std::clamp<int>(attribute.start, 0, static_cast<int>(preedit.size())));
      inner = Utf16Range{at, at};
    }
  }
  handler.replace_and_mark_text_in_range(replacement, utf8(preedit), inner);
}

QVariant answer_input_method_query(InputHandler* handler, int query) {
  const auto q = static_cast<Qt::InputMethodQuery>(query);
  if (!handler) {
    if (q == Qt::ImEnabled) return false;
    return {};
  }
  switch (q) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle: {
      const UtfSelection s = handler->selected_range();
      const std::size_t caret = caret_of(s);
      if (auto r = handler->bounds_for_range({caret, caret})) {
        // A caret may have no width; Qt would take a rectangle of width 0 as empty.
        return QRectF(r->origin.x, r->origin.y, std::max(1.f, r->size.width), r->size.height);
      }
      return QRectF();
    }
    case Qt::ImInputItemClipRectangle: {
      // The input method keeps its candidate window clear of the field.
      if (auto r = handler->element_bounds()) {
        return QRectF(r->origin.x, r->origin.y, r->size.width, r->size.height);
      }
      return QRectF();
    }
    case Qt::ImSurroundingText: {
      Utf16Range adjusted;
      // The whole text is given from offset 0, so the cursor and anchor positions below index into
      // it without any shift.
      auto text = handler->text_for_range({0, handler->text_length()}, &adjusted);
      return text ? QString::fromStdString(*text) : QString();
    }
    case Qt::ImCursorPosition:
      return static_cast<int>(caret_of(handler->selected_range()));
    case Qt::ImAnchorPosition:
      return static_cast<int>(anchor_of(handler->selected_range()));
    case Qt::ImCurrentSelection: {
      Utf16Range adjusted;
      auto text = handler->text_for_range(handler->selected_range().range, &adjusted);
      return text ? QString::fromStdString(*text) : QString();
    }
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhNone);
    default:
      return {};
  }
}

}  // namespace kit
