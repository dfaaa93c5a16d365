// The field's keyboard commands (key context "TextInput"). None of them looks at `disabled`:
// movement, selection and Copy work on a disabled field; the edits they end in are refused by
// replace_text_in_range.

#include <algorithm>

#include "apps/desktop/src/ui/text_input/text_input.h"
#include "platform/kit/app/app.h"
#include "platform/kit/window_system/clipboard.h"

namespace orvix_desktop::text_input {

void TextInput::delete_selection_or_to(std::size_t boundary, kit::Context<TextInput>& cx) {
  if (selected_range.empty()) {
    // At either end of the text there is nothing to delete, and going on would still emit Changed.
    if (boundary == cursor_offset()) return;
    // Turns the deletion into a selection that the replacement below removes. Backspace at offset
    // 3 of "abc" selects {2, 3}, and the caret ends at 2.
    select_to(boundary, cx);
  }
  replace_text_in_range(std::nullopt, "", cx);
}

void TextInput::backspace(kit::Context<TextInput>& cx) {
  delete_selection_or_to(previous_boundary(cursor_offset()), cx);
}

void TextInput::delete_forward(kit::Context<TextInput>& cx) {
  delete_selection_or_to(next_boundary(cursor_offset()), cx);
}

void TextInput::left(kit::Context<TextInput>& cx) {
  // With a selection, the arrow just collapses it to its left edge without moving further.
  move_to(selected_range.empty() ? previous_boundary(cursor_offset()) : selected_range.start, cx);
}

void TextInput::right(kit::Context<TextInput>& cx) {
  move_to(selected_range.empty() ? next_boundary(selected_range.end) : selected_range.end, cx);
}

void TextInput::select_left(kit::Context<TextInput>& cx) {
  // Moves the caret end, so this can also shrink a selection: {2, 5} with the caret at 5 becomes
  // {2, 4} in plain ASCII text.
  select_to(previous_boundary(cursor_offset()), cx);
}

void TextInput::select_right(kit::Context<TextInput>& cx) {
  select_to(next_boundary(cursor_offset()), cx);
}

void TextInput::select_all(kit::Context<TextInput>& cx) {
  // Anchors the selection at 0 first, which leaves the caret at the end of the text.
  move_to(0, cx);
  select_to(content->size(), cx);
}

void TextInput::home(kit::Context<TextInput>& cx) { move_to(0, cx); }

void TextInput::end(kit::Context<TextInput>& cx) { move_to(content->size(), cx); }

void TextInput::paste(kit::Context<TextInput>& cx) {
  kit::Clipboard* clipboard = cx.app().clipboard();
  if (!clipboard) return;
  auto text = clipboard->read_text();
  if (!text) return;
  // A single line: line breaks and tabs become spaces, other control characters go.
  std::string line;
  line.reserve(text->size());
  const std::string& t = *text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == '\n' || c == '\r' || c == '\t') {
      // Replaced byte by byte, so "\r\n" gives two spaces.
      line.push_back(' ');
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    } else if (c == 0xC2 && i + 1 < t.size() &&
               (static_cast<unsigned char>(t[i + 1]) & 0xE0) == 0x80) {
      // In UTF-8 these controls are 0xC2 followed by 0x80 to 0x9F. Both bytes must go, or a stray
      // half would remain; a no-break space (0xC2 0xA0) fails the test and is kept.
      ++i;  // U+0080..U+009F
    } else {
      line.push_back(t[i]);
    }
  }
  replace_text_in_range(std::nullopt, line, cx);
}

void TextInput::copy(kit::Context<TextInput>& cx) {
  // A masked field shows stars, and its real text must not leave through the clipboard.
  if (selected_range.empty() || masked) return;
  if (kit::Clipboard* clipboard = cx.app().clipboard()) {
    clipboard->write_text(
        content->substr(selected_range.start, selected_range.end - selected_range.start));
  }
}

void TextInput::cut(kit::Context<TextInput>& cx) {
  // Repeats the test in `copy`, which returns silently: without it, a masked selection would be
  // deleted without having been copied.
  if (selected_range.empty() || masked) return;
  copy(cx);
  replace_text_in_range(std::nullopt, "", cx);
}

}  // namespace orvix_desktop::text_input
