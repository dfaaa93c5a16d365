/*
 * Turns the platform's UTF-16 questions and edits into calls on the field. Questions go through
 * ask, which supplies the answer for a field that is gone; edits go straight to the field's own
 * methods. Geometry takes one path in both directions: UTF-16 range, byte range of the content,
 * offset in the displayed text, x in the shaped line.
 */
#include "apps/desktop/src/ui/text_input/text_input_handler.h"

#include "platform/kit/app/app.h"

namespace orvix_desktop::text_input {

template <class R, class F>
R TextInputHandler::ask(R fallback, F&& fn) {
  // The fallback is the result unless the update runs and overwrites it.
  R result = std::move(fallback);
  app_.update_weak(field_, [&](TextInput& t, kit::Context<TextInput>& cx) { result = fn(t, cx); });
  return result;
}

kit::UtfSelection TextInputHandler::selected_range() {
  return ask(kit::UtfSelection{}, [](TextInput& t, auto&) {
    return kit::UtfSelection{t.range_to_utf16(t.selected_range), t.selection_reversed};
  });
}

std::optional<kit::Utf16Range> TextInputHandler::marked_range() {
  return ask(std::optional<kit::Utf16Range>{}, [](TextInput& t, auto&) {
    return t.marked_range ? std::optional(t.range_to_utf16(*t.marked_range)) : std::nullopt;
  });
}

std::optional<std::string> TextInputHandler::text_for_range(kit::Utf16Range range,
                                                            kit::Utf16Range* adjusted) {
  // The fallback is an engaged empty string, not nullopt, so a field that is gone reads as having
  // empty text.
  return ask(std::optional<std::string>(std::string()), [&](TextInput& t, auto&) {
    const kit::ByteRange r = t.range_from_utf16(range);
    // Reports the range really read, after the trip through byte offsets, which may differ from
    // the one asked for.
    if (adjusted) *adjusted = t.range_to_utf16(r);
    if (t.masked) {
      // Secrets never leave the field: one mask character per cluster, as drawn.
      return std::optional(std::string(t.display_offset(r.end) - t.display_offset(r.start), '*'));
    }
    return std::optional(t.content->substr(r.start, r.end - r.start));
  });
}

void TextInputHandler::replace_text_in_range(std::optional<kit::Utf16Range> range,
                                             std::string_view text) {
  app_.update_weak(field_, [&](TextInput& t, kit::Context<TextInput>& cx) {
    t.replace_text_in_range(range, text, cx);
  });
}

void TextInputHandler::replace_and_mark_text_in_range(std::optional<kit::Utf16Range> range,
                                                      std::string_view text,
                                                      std::optional<kit::Utf16Range> selection) {
  app_.update_weak(field_, [&](TextInput& t, kit::Context<TextInput>& cx) {
    t.replace_and_mark_text_in_range(range, text, selection, cx);
  });
}

void TextInputHandler::unmark_text() {
  app_.update_weak(field_, [](TextInput& t, kit::Context<TextInput>& cx) { t.unmark_text(cx); });
}

std::optional<kit::Rect> TextInputHandler::bounds_for_range(kit::Utf16Range range) {
  return ask(std::optional<kit::Rect>{}, [&](TextInput& t, auto&) -> std::optional<kit::Rect> {
    const kit::ShapedLine* line = t.fresh_layout();
    if (!line) return std::nullopt;
    const kit::ByteRange r = t.range_from_utf16(range);
    const float x0 = line->x_for_index(t.display_offset(r.start));
    const float x1 = line->x_for_index(t.display_offset(r.end));
    // The x values are relative to the line, so the origin is added: with origin 100, x0 12 and x1
    // 30 the box starts at 112 and is 18 wide. An empty range gives a box of no width.
    return kit::Rect{{bounds_.origin.x + x0, bounds_.origin.y}, {x1 - x0, bounds_.size.height}};
  });
}

std::optional<std::size_t> TextInputHandler::character_index_for_point(kit::Point p) {
  return ask(std::optional<std::size_t>{}, [&](TextInput& t, auto&) -> std::optional<std::size_t> {
    const kit::ShapedLine* line = t.fresh_layout();
    if (!line || !t.last_bounds) return std::nullopt;
    const kit::Rect& b = *t.last_bounds;
    // Left and top edges count as inside, right and bottom as outside.
    if (p.x < b.left() || p.x >= b.right() || p.y < b.top() || p.y >= b.bottom()) {
      return std::nullopt;
    }
    return t.offset_to_utf16(t.content_offset(line->closest_index_for_x(p.x - b.left())));
  });
}

void TextInputHandler::select_range(kit::Utf16Range range) {
  app_.update_weak(
      field_, [&](TextInput& t, kit::Context<TextInput>& cx) { t.select_utf16_range(range, cx); });
}

std::size_t TextInputHandler::text_length() {
  // Counts the content even when the field is masked, to match the ranges.
  return ask(std::size_t{0}, [](TextInput& t, auto&) { return kit::utf16_length(*t.content); });
}

}  // namespace orvix_desktop::text_input
