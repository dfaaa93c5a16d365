// The text-input seam: what a focused text field answers to typed text and input methods.
//
// Usage: while painting, a focused field registers its handler with
// `window.handle_input(focus, std::make_unique<FieldInput>(...))`; the window routes typed
// characters and input-method events to it and asks it for the caret rectangle and the text around
// the caret. Ranges are UTF-16 code units of the field's text (the platform's unit; the field
// converts to its UTF-8 byte offsets); texts are UTF-8. Main thread only; the window owns the
// handler until the focus moves or the focused element leaves the frame (each paint of the
// focused field replaces it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/foundation/geometry.h"

namespace kit {

struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct UtfSelection {
  Utf16Range range;
  bool reversed = false;
};

class InputHandler {
 public:
  virtual ~InputHandler() = default;
  [[nodiscard]] virtual UtfSelection selected_range() = 0;
  [[nodiscard]] virtual std::optional<Utf16Range> marked_range() = 0;
  // The text in `range`; `adjusted` receives the range actually used.
  [[nodiscard]] virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                                  Utf16Range* adjusted) = 0;
  // Replaces `range` (else the composition, else the selection) with committed text.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
  // Replaces like above and marks the new text as an open composition; `selection` is inside it.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                              std::string_view text,
                                              std::optional<Utf16Range> selection) = 0;
  virtual void unmark_text() = 0;
  [[nodiscard]] virtual std::optional<Rect> bounds_for_range(Utf16Range range) = 0;
  // The rectangles covering `range`: its bounds when there are some.
  [[nodiscard]] virtual std::vector<Rect> rects_for_range(Utf16Range range) {
    if (auto r = bounds_for_range(range)) return {*r};
    return {};
  }
  // The bounds of the element the handler was registered for; none when not known.
  [[nodiscard]] virtual std::optional<Rect> element_bounds() { return std::nullopt; }
  [[nodiscard]] virtual std::optional<std::size_t> character_index_for_point(Point p) = 0;
  virtual void select_range(Utf16Range range) = 0;
  [[nodiscard]] virtual std::size_t text_length() = 0;
};

}  // namespace kit
