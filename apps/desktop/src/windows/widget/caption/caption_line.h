// The caption line beside the floating widget: "Listening…" until the first line, then the
// speaker's first name and the end of the line's text, cut to what the box can show.
//
// Main thread (elements); cut_caption_text is pure.
#pragma once

#include <optional>
#include <string>

#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::widget {

// The end of `text` that fits a box `width` wide beside a label of `label_chars` characters:
// at most M = max(8, (width - 32 - 7.4 × label_chars) / 6.6) characters; a longer text loses its
// beginning up to the first whole word and starts with "…". Characters are Unicode scalar values.
[[nodiscard]] std::string cut_caption_text(const std::string& text, std::size_t label_chars,
                                           float width);

// The number of Unicode scalar values of UTF-8 text.
[[nodiscard]] std::size_t scalar_count(const std::string& text);

// The caption box, or none when the summary has no caption.
[[nodiscard]] std::optional<kit::Element> render_caption_line(const WidgetSummary& summary,
                                                              float width);

}  // namespace orvix_desktop::widget
