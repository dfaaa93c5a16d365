// The single-line text field of every window (e-mail, sign-in code, names, settings, API keys).
//
// Usage (inside the owner's entity creation, on the main thread):
//   auto field = cx.app().new_entity<TextInput>([](auto&) {
//     auto t = TextInput::create("Your email");
//     t.max_chars = 254;
//     return t;
//   });
//   subscription_ = cx.subscribe<TextInputEvent>(field, [](Owner& o, const TextInputEvent& e,
//                                                          kit::Context<Owner>& cx) { ... });
// and in the owner's render: `.child(text_input_element(field, window, cx.app()))`.
//
// The field owns its text and selection and changes them only inside its own entity updates on
// the main thread. Offsets are UTF-8 byte offsets on character boundaries; the platform's text
// input speaks UTF-16 and is converted at the border (text_input_element.cpp). Events reach the
// owner after the update that emitted them. Dropping the last handle drops the field; an input
// handler the window still holds then does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/elements/focus.h"
#include "platform/kit/foundation/geometry.h"
#include "platform/kit/input/input_handler.h"
#include "platform/kit/text/shaped_line.h"
#include "platform/kit/text/text_edit.h"
#include "platform/kit/app/window_handle.h"
#include "platform/kit/window_system/window_system.h"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace orvix_desktop::text_input {

// What a field tells its owner. Owners read the text from the field when they need it.
enum class TextInputEvent : std::uint8_t { Changed, Submit, Cancel };

using kit::ByteRange;

// The line as shaped for the last paint, with the display text it stands for (empty while the
// placeholder was shown).
struct LastLayout {
  std::shared_ptr<const kit::ShapedLine> line;
  std::string display_text;
};

struct TextInput {
  static constexpr std::size_t kDefaultMaxChars = 64;

  // An empty field with `placeholder`.
  [[nodiscard]] static TextInput create(std::string placeholder);
  // A field holding `text` as given (neither filtered nor limited), the caret at its end.
  [[nodiscard]] static TextInput create_with_text(std::string text, std::string placeholder);

  std::shared_ptr<const std::string> content = std::make_shared<const std::string>();
  std::shared_ptr<const std::string> placeholder = std::make_shared<const std::string>();
  kit::FocusHandle focus_handle = kit::FocusHandle::create();
  ByteRange selected_range;
  bool selection_reversed = false;  // the moving end is `start`
  std::optional<ByteRange> marked_range;
  std::optional<LastLayout> last_layout;
  std::optional<kit::Rect> last_bounds;
  bool is_selecting = false;
  bool disabled = false;
  // Set by the owner right after creation; fixed afterwards.
  bool masked = false;
  std::size_t max_chars = kDefaultMaxChars;
  // The window the field was last rendered in: where input-method notices go.
  std::optional<kit::WindowId> window;

  [[nodiscard]] const std::string& text() const { return *content; }
  // The caret: the moving end of the selection.
  [[nodiscard]] std::size_t cursor_offset() const {
    return selection_reversed ? selected_range.start : selected_range.end;
  }
  // What is drawn: one "*" per grapheme cluster of a masked field, else the text.
  [[nodiscard]] std::string display_text() const;
  // An offset into the text as an offset into the display text, and back (a display index
  // inside a cluster, or past the end, gives the cluster's start, or the text's length).
  [[nodiscard]] std::size_t display_offset(std::size_t offset) const;
  [[nodiscard]] std::size_t content_offset(std::size_t display_index) const;

  // ---- owners (no event; all but focusing do nothing while disabled)
  void set_text(std::string text, kit::Context<TextInput>& cx);
  void clear_text_input(kit::Context<TextInput>& cx);
  void clear_and_focus_text_input(kit::Window& window, kit::Context<TextInput>& cx);
  void focus_text_input(kit::Window& window) const;
  void disable_text_input(kit::Context<TextInput>& cx);
  void enable_text_input(kit::Context<TextInput>& cx);

  // ---- editing and movement
  // Replaces the given UTF-16 range, else the composition, else the selection, with what the
  // limits accept of `text`; the caret follows the inserted text. Emits Changed (also when
  // nothing changed) unless the field is disabled.
  void replace_text_in_range(std::optional<kit::Utf16Range> range, std::string_view text,
                             kit::Context<TextInput>& cx);
  // As above, but the accepted text becomes the open composition; `inner` selects inside it.
  void replace_and_mark_text_in_range(std::optional<kit::Utf16Range> range, std::string_view text,
                                      std::optional<kit::Utf16Range> inner,
                                      kit::Context<TextInput>& cx);
  void unmark_text(kit::Context<TextInput>& cx);
  void select_utf16_range(kit::Utf16Range range, kit::Context<TextInput>& cx);
  // The editing step over `range`; the bytes it inserted.
  std::size_t text_input_edit(ByteRange range, std::string_view text);
  void move_to(std::size_t offset, kit::Context<TextInput>& cx);
  void select_to(std::size_t offset, kit::Context<TextInput>& cx);
  [[nodiscard]] std::size_t previous_boundary(std::size_t offset) const;
  [[nodiscard]] std::size_t next_boundary(std::size_t offset) const;

  // ---- UTF-16 border
  [[nodiscard]] std::size_t offset_to_utf16(std::size_t offset) const;
  // A byte offset on a character boundary of the text, whatever the platform asked.
  [[nodiscard]] std::size_t offset_from_utf16(std::size_t utf16) const;
  [[nodiscard]] kit::Utf16Range range_to_utf16(ByteRange range) const;
  [[nodiscard]] ByteRange range_from_utf16(kit::Utf16Range range) const;

  // ---- geometry of the last paint
  // The offset under `position`, on a cluster boundary of the current text even when the text
  // changed since the last paint.
  [[nodiscard]] std::size_t index_for_mouse_position(kit::Point position) const;
  // The last layout when it was shaped from the current display text; null when stale or absent.
  [[nodiscard]] const kit::ShapedLine* fresh_layout() const;

  // ---- actions of the "TextInput" key context (text_input_actions.cpp)
  void backspace(kit::Context<TextInput>& cx);
  void delete_forward(kit::Context<TextInput>& cx);
  void left(kit::Context<TextInput>& cx);
  void right(kit::Context<TextInput>& cx);
  void select_left(kit::Context<TextInput>& cx);
  void select_right(kit::Context<TextInput>& cx);
  void select_all(kit::Context<TextInput>& cx);
  void home(kit::Context<TextInput>& cx);
  void end(kit::Context<TextInput>& cx);
  void paste(kit::Context<TextInput>& cx);
  void cut(kit::Context<TextInput>& cx);
  void copy(kit::Context<TextInput>& cx);

  // The field's root element (text_input_element.cpp).
  kit::Element render(kit::Window& window, kit::Context<TextInput>& cx);

  // Tells the window's input method about a change, while the field has the focus.
  void notice(kit::InputNotice kind, kit::Context<TextInput>& cx) const;

 private:
  [[nodiscard]] std::size_t mask_units(std::size_t offset) const;
  // Deletes the selection, or without one the text from the caret to `boundary` (nothing when
  // that is the caret: at either end of the text).
  void delete_selection_or_to(std::size_t boundary, kit::Context<TextInput>& cx);
};

// The field's element, for the owner's render (renders the field as part of the owner's frame).
[[nodiscard]] kit::Element text_input_element(const kit::Entity<TextInput>& field,
                                              kit::Window& window, kit::App& app);

}  // namespace orvix_desktop::text_input
