#include "apps/desktop/src/ui/transcript_line.h"

#include "apps/desktop/src/ui/call_event_line.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

namespace {

// The space above a line with no name over it, and under the name; the bubble's corners and
// its lines.
constexpr float kLineGap = 3;
constexpr float kLabelGap = 3;
constexpr float kBubbleRadius = 12;
constexpr float kBubbleLineHeight = 18;

}  // namespace

namespace palette = ui::palette;

kit::Element transcript_list(kit::ListState list, std::size_t count, TranscriptRowAt row_at) {
  if (count > list.item_count()) {
    list.splice(list.item_count(), list.item_count(), count - list.item_count());
  } else if (count < list.item_count()) {
    list.reset(count);
  }
  return kit::list(std::move(list), [row_at = std::move(row_at)](std::size_t i) {
    return render_transcript_row(row_at(i));
  });
}

kit::Element render_transcript_line(std::string text, bool mine, bool interim,
                                    std::optional<std::string> label) {
  auto column = kit::div().w_full().flex_col().pt(label ? sizes::kSpaceMd : kLineGap);
  if (mine) {
    std::move(column).items_end();
  } else {
    std::move(column).items_start();
  }
  if (label) {
    std::move(column).child(kit::div()
                                .px(sizes::kSpace2xs)
                                .pb(kLabelGap)
                                .text_size(sizes::kText3xs)
                                .text_color(palette::kTextFaint)
                                .child(kit::text(std::move(*label))));
  }
  auto bubble = kit::div()
                    .max_w(kit::Length::percent(86))
                    .py(sizes::kSpaceXs)
                    .px(sizes::kSpaceMd)
                    .rounded(kBubbleRadius)
                    .border(sizes::kHairline, palette::kTransparent)
                    .text_size(sizes::kTextBase)
                    .line_height(kBubbleLineHeight)
                    .bg(mine ? palette::kMyLine : palette::kSurface)
                    .text_color(interim ? palette::kTextMuted : palette::kText)
                    .child(kit::text(std::move(text)));
  // In a row the bubble's width is settled first and its height measured at that width, so a
  // long line wraps inside it (as a column's item it would be measured at the column's width).
  auto lane = kit::div().w_full().flex().flex_row();
  if (mine) std::move(lane).justify_end();
  return std::move(column).child(std::move(lane).child(std::move(bubble)));
}

kit::Element render_transcript_row(std::optional<TranscriptRow> row) {
  if (!row) return kit::div();
  if (row->event) return ui::call_event_line(*row->event, std::move(row->text));
  return render_transcript_line(std::move(row->text), row->mine, row->interim,
                                std::move(row->label));
}

}  // namespace orvix_desktop::ui
