/*
 * Keeps the field's text, selection and open composition consistent while the user, the owner and
 * the platform's input method change them. Edits from typing and composition run through
 * `text_input_edit`, which swaps in a new string; the caller then repairs the selection and the
 * mark, tells the input method, emits Changed and asks for a repaint. Mouse positions are resolved
 * against the layout of the last paint, which may be older than the text.
 */
#include "apps/desktop/src/ui/text_input/text_input.h"

#include <algorithm>

#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::text_input {
namespace {

// Each change of text makes a new immutable string, so a holder of the previous pointer keeps
// reading the old text undisturbed.
std::shared_ptr<const std::string> shared(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

}  // namespace

TextInput TextInput::create(std::string placeholder) {
  TextInput t;
  t.placeholder = shared(std::move(placeholder));
  return t;
}

TextInput TextInput::create_with_text(std::string text, std::string placeholder) {
  TextInput t = create(std::move(placeholder));
  // Read before the move below, which leaves `text` with an unspecified value.
  const std::size_t length = text.size();
  t.content = shared(std::move(text));
  t.selected_range = {length, length};
  return t;
}

std::string TextInput::display_text() const {
  if (!masked) return *content;
  return std::string(mask_units(content->size()), '*');
}

std::size_t TextInput::mask_units(std::size_t offset) const {
  // One mask character per grapheme cluster before `offset`.
  std::size_t count = 0;
  // An offset inside a cluster counts that cluster too. With "aé", where "é" takes two bytes,
  // offset 3 steps 0, 1, 3 and gives 2.
  for (std::size_t at = 0; at < std::min(offset, content->size()); ++count) {
    at = kit::next_grapheme_boundary(*content, at);
  }
  return count;
}

std::size_t TextInput::display_offset(std::size_t offset) const {
  return masked ? mask_units(offset) : offset;
}

std::size_t TextInput::content_offset(std::size_t display_index) const {
  if (!masked) return kit::snap_to_grapheme(*content, display_index);
  std::size_t at = 0;
  // Each "*" is one byte, so the display index is the number of clusters to walk over; the walk
  // stops at the end of the text when the index is too large.
  for (std::size_t i = 0; i < display_index && at < content->size(); ++i) {
    at = kit::next_grapheme_boundary(*content, at);
  }
  return at;
}

void TextInput::notice(kit::InputNotice kind, kit::Context<TextInput>& cx) const {
  if (!window) return;
  kit::Window* w = cx.app().window(*window);
  // The window may be gone by now, and another element may hold the focus; in both cases the
  // notice is dropped.
  if (w && w->is_focused(focus_handle)) w->input_method_notice(kind);
}

// ---- owners

void TextInput::set_text(std::string text, kit::Context<TextInput>& cx) {
  if (disabled) return;
  const std::size_t length = text.size();
  content = shared(std::move(text));
  selected_range = {length, length};
  marked_range.reset();
  cx.notify();
}

void TextInput::clear_text_input(kit::Context<TextInput>& cx) {
  if (disabled) return;
  content = shared({});
  marked_range.reset();
  selected_range = {0, 0};
  cx.notify();
}

void TextInput::clear_and_focus_text_input(kit::Window& w, kit::Context<TextInput>& cx) {
  clear_text_input(cx);
  // Focus moves even when the field is disabled and the clearing was refused.
  focus_text_input(w);
}

void TextInput::focus_text_input(kit::Window& w) const { w.focus(focus_handle); }

void TextInput::disable_text_input(kit::Context<TextInput>& cx) {
  disabled = true;
  cx.notify();
}

void TextInput::enable_text_input(kit::Context<TextInput>& cx) {
  disabled = false;
  cx.notify();
}

// ---- editing

std::size_t TextInput::text_input_edit(ByteRange range, std::string_view text) {
  // The limits may accept less than `text`, so callers must place the caret by the returned byte
  // count and not by `text.size()`. The selection and the mark still hold offsets into the old
  // text until the caller resets them.
  auto result = kit::edit_text(*content, range, text, {.max_chars = max_chars, .masked = masked});
  content = shared(std::move(result.content));
  return result.inserted;
}

void TextInput::replace_text_in_range(std::optional<kit::Utf16Range> range, std::string_view text,
                                      kit::Context<TextInput>& cx) {
  if (disabled) return;
  // Resolved before the edit, because the UTF-16 offsets refer to the text as it stands now.
  const ByteRange r = range ? range_from_utf16(*range) : marked_range.value_or(selected_range);
  const std::size_t n = text_input_edit(r, text);
  // Replacing bytes 1 to 3 of "hello" with "XY" gives "hXYlo" and the caret at 3; had one byte
  // been accepted, it would be at 2.
  selected_range = {r.start + n, r.start + n};
  selection_reversed = false;
  marked_range.reset();
  notice(kit::InputNotice::Text, cx);
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

void TextInput::replace_and_mark_text_in_range(std::optional<kit::Utf16Range> range,
                                               std::string_view text,
                                               std::optional<kit::Utf16Range> inner,
                                               kit::Context<TextInput>& cx) {
  if (disabled) return;
  const ByteRange r = range ? range_from_utf16(*range) : marked_range.value_or(selected_range);
  const std::size_t n = text_input_edit(r, text);
  // When nothing was inserted there is no composition to keep open, and an empty mark would take
  // the place of the selection in the next edit.
  if (n > 0) {
    marked_range = ByteRange{r.start, r.start + n};
  } else {
    marked_range.reset();
  }
  if (inner) {
    // `inner` counts UTF-16 units from the start of the inserted text, so it is shifted by that
    // start and clamped to what was accepted. After "éa" (3 bytes, 2 units), inserting "ab" with
    // `inner` {1, 5} gives units {3, 4}, which are bytes {4, 5}.
    const std::size_t p = offset_to_utf16(r.start);
    const std::size_t u = kit::utf16_length(std::string_view(*content).substr(r.start, n));
    selected_range = range_from_utf16({p + std::min(u, inner->start), p + std::min(u, inner->end)});
  } else {
    selected_range = {r.start + n, r.start + n};
  }
  selection_reversed = false;
  notice(kit::InputNotice::Text, cx);
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

// Ends the composition but keeps its text, hence no Changed event.
void TextInput::unmark_text(kit::Context<TextInput>& cx) {
  marked_range.reset();
  notice(kit::InputNotice::Text, cx);
  cx.notify();
}

void TextInput::select_utf16_range(kit::Utf16Range range, kit::Context<TextInput>& cx) {
  // The input method may name a point inside a cluster: the selection keeps to whole ones.
  const ByteRange r = range_from_utf16(range);
  selected_range = {kit::snap_to_grapheme(*content, r.start),
                    kit::snap_to_grapheme(*content, r.end)};
  selection_reversed = false;
  notice(kit::InputNotice::Selection, cx);
  cx.notify();
}

void TextInput::move_to(std::size_t offset, kit::Context<TextInput>& cx) {
  // This snaps to a character, not to a grapheme cluster; the arrow keys get whole clusters by
  // passing boundaries from `previous_boundary` or `next_boundary`.
  offset = kit::snap_to_char(*content, offset);
  selected_range = {offset, offset};
  selection_reversed = false;
  notice(kit::InputNotice::Selection, cx);
  cx.notify();
}

void TextInput::select_to(std::size_t offset, kit::Context<TextInput>& cx) {
  offset = kit::snap_to_char(*content, offset);
  if (selection_reversed) {
    selected_range.start = offset;
  } else {
    selected_range.end = offset;
  }
  // The moving end has crossed the fixed one. With {2, 5} and the caret at 5, moving to 1 gives
  // {2, 1}, swapped to {1, 2} with the caret now at the start; the fixed end 2 would be lost
  // without flipping the flag.
  if (selected_range.end < selected_range.start) {
    std::swap(selected_range.start, selected_range.end);
    selection_reversed = !selection_reversed;
  }
  notice(kit::InputNotice::Selection, cx);
  cx.notify();
}

std::size_t TextInput::previous_boundary(std::size_t offset) const {
  return kit::previous_grapheme_boundary(*content, offset);
}

std::size_t TextInput::next_boundary(std::size_t offset) const {
  return kit::next_grapheme_boundary(*content, offset);
}

// ---- UTF-16 border

std::size_t TextInput::offset_to_utf16(std::size_t offset) const {
  return kit::offset_to_utf16(*content, offset);
}

std::size_t TextInput::offset_from_utf16(std::size_t utf16) const {
  return kit::offset_from_utf16(*content, utf16);
}

kit::Utf16Range TextInput::range_to_utf16(ByteRange range) const {
  return {offset_to_utf16(range.start), offset_to_utf16(range.end)};
}

ByteRange TextInput::range_from_utf16(kit::Utf16Range range) const {
  ByteRange r{offset_from_utf16(range.start), offset_from_utf16(range.end)};
  // Edits and substrings rely on start not exceeding end, so a range given backwards is put in
  // order.
  if (r.end < r.start) std::swap(r.start, r.end);
  return r;
}

// ---- geometry

const kit::ShapedLine* TextInput::fresh_layout() const {
  if (!last_layout || !last_layout->line) return nullptr;
  // Compares what is drawn, so a masked field whose text changes from "abc" to "xyz" keeps its
  // layout: both show three stars.
  if (last_layout->display_text != display_text()) return nullptr;
  // The pointer is borrowed from `last_layout` and must not be kept past its replacement.
  return last_layout->line.get();
}

std::size_t TextInput::index_for_mouse_position(kit::Point position) const {
  // An empty text is answered first, since the painted line may then be the placeholder, whose
  // indices mean nothing in the text.
  if (content->empty() || !last_bounds || !last_layout || !last_layout->line) return 0;
  if (position.y < last_bounds->origin.y) return 0;
  if (position.y > last_bounds->origin.y + last_bounds->size.height) return content->size();
  // The line may have been shaped from an older text: its index is clamped and snapped so that
  // it names a cluster boundary of the text as it is now.
  const std::size_t index =
      last_layout->line->closest_index_for_x(position.x - last_bounds->origin.x);
  // The index counts bytes of the display text, so a masked field needs it turned back into a text
  // offset.
  return content_offset(index);
}

}  // namespace orvix_desktop::text_input
