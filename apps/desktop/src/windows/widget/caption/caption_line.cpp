/*
 * Builds the caption box and works out how much of a line fits in it. The text budget is estimated
 * from the box width and the label's character count, then the beginning is dropped so that the
 * newest words stay visible. Counting and cutting share one test for UTF-8 continuation bytes, so
 * a cut can't split a character.
 */
#include "apps/desktop/src/windows/widget/caption/caption_line.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/style/color.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {
namespace sizes = ui::sizes;

constexpr float kCaptionHeight = 30;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte offset after the first `n` scalar values.
std::size_t offset_of(const std::string& text, std::size_t n) {
  // One step takes a lead byte and the continuation bytes after it. When `n` exceeds the
  // characters present, the result is text.size(), which substr accepts.
  std::size_t i = 0;
  while (i < text.size() && n > 0) {
    ++i;
    while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
    --n;
  }
  return i;
}

}  // namespace

std::size_t scalar_count(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !is_continuation(static_cast<unsigned char>(c));
  }));
}

std::string cut_caption_text(const std::string& text, std::size_t label_chars, float width) {
  const double room = (width - 26.0 - 6.0 - 7.4 * static_cast<double>(label_chars)) / 6.6;
  // The floor of 8 also keeps a negative room out of the unsigned conversion. Width 300 with a
  // 4-character label gives 238.4 / 6.6, so 36 characters are allowed.
  const std::size_t allowed = static_cast<std::size_t>(std::max(8.0, std::trunc(room)));
  const std::size_t length = scalar_count(text);
  if (length <= allowed) return text;
  // The extra 1 makes place for the ellipsis: with 36 allowed, the last 35 characters are kept. A
  // tail without a space stays as it is, even mid-word.
  std::string rest = text.substr(offset_of(text, length - allowed + 1));
  if (const auto space = rest.find(' '); space != std::string::npos) rest.erase(0, space + 1);
  return "\u2026" + rest;
}

std::optional<kit::Element> render_caption_line(const WidgetSummary& summary, float width) {
  if (summary.caption.kind == Caption::Kind::Off) return std::nullopt;
  // Left presses stop at the box, so they don't propagate further as presses on the widget.
  kit::Element box =
      kit::div()
          .id("caption")
          .w(width)
          .h(kCaptionHeight)
          .px(sizes::kSpaceLg)
          .flex()
          .flex_row()
          .items_center()
          .gap(sizes::kSpaceXs)
          .overflow_hidden()
          .rounded(kCaptionHeight / 2)
          .bg(ui::palette::kWidgetCard)
          .border(sizes::kHairline, ui::palette::kCardBorder)
          .text_size(sizes::kTextSm)
          .on_mouse_down(kit::MouseButton::Left, [](const kit::MouseDownEvent&, kit::Window& w,
                                                    kit::App&) { w.stop_propagation(); });
  if (summary.caption.kind == Caption::Kind::Waiting) {
    return std::move(box).child(kit::text("Listening\u2026").text_color(ui::palette::kTextMuted));
  }
  const std::string shown =
      cut_caption_text(summary.caption.text, scalar_count(summary.caption.label), width);
  return std::move(box)
      .child(kit::text(summary.caption.label)
                 .font_weight(600)
                 .text_color(ui::palette::kTextMuted)
                 .flex_none())
      .child(kit::text(shown).truncate().flex_shrink().min_w(0));
}

}  // namespace orvix_desktop::widget
