// What the platform's text input (typed text, input-method composition, caret placement) talks
// to while a text field has the focus.
//
// Made by the field's line each frame it is laid out focused and owned by the window until the
// next one (kit::Window::handle_input). Holds the field weakly: once the field is gone every
// question answers as for an empty field and every edit does nothing. Ranges are UTF-16 units of
// the field's text. Main thread only; each call runs in one update of the field.
#pragma once

#include "apps/desktop/src/ui/text_input/text_input.h"
#include "platform/kit/input/input_handler.h"

namespace orvix_desktop::text_input {

class TextInputHandler : public kit::InputHandler {
 public:
  TextInputHandler(kit::WeakEntity<TextInput> field, kit::App& app, kit::Rect bounds)
      : field_(std::move(field)), app_(app), bounds_(bounds) {}

  kit::UtfSelection selected_range() override;
  std::optional<kit::Utf16Range> marked_range() override;
  std::optional<std::string> text_for_range(kit::Utf16Range range,
                                            kit::Utf16Range* adjusted) override;
  void replace_text_in_range(std::optional<kit::Utf16Range> range, std::string_view text) override;
  void replace_and_mark_text_in_range(std::optional<kit::Utf16Range> range, std::string_view text,
                                      std::optional<kit::Utf16Range> selection) override;
  void unmark_text() override;
  std::optional<kit::Rect> bounds_for_range(kit::Utf16Range range) override;
  std::optional<kit::Rect> element_bounds() override { return bounds_; }
  std::optional<std::size_t> character_index_for_point(kit::Point p) override;
  void select_range(kit::Utf16Range range) override;
  std::size_t text_length() override;

 private:
  template <class R, class F>
  R ask(R fallback, F&& fn);

  const kit::WeakEntity<TextInput> field_;
  kit::App& app_;
  const kit::Rect bounds_;
};

}  // namespace orvix_desktop::text_input
